#include "tests/fuzz/StateFuzzTarget.h"
#include "tests/fuzz/StateMutator.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

// A bounded mutation run over setStateInformation, seeded with real states:
//   kfuzz-state-fuzz --corpus DIR [--seconds N] [--seed S] [--failures DIR]
// Mutants the processor accepted join the pool that later mutants grow
// from, so damage compounds on states that get past the first checks. A
// failed check writes the input to the failures folder and exits with 1;
// a sanitizer report stops the run by itself, and an input that keeps
// the reader busy for 20 s is written there too before the run stops.
namespace
{
    juce::String option (const juce::StringArray& args, const char* name, const juce::String& fallback)
    {
        const auto i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    }

    // Catches a hang, which would otherwise end only by ctest's timeout
    // and without the input that caused it.
    class Watchdog
    {
    public:
        Watchdog (const juce::File& folder, juce::int64 seedUsed) : failures (folder), seed (seedUsed) {}

        ~Watchdog()
        {
            stop = true;
            thread.join();
        }

        // Called before every run; the block must stay alive until the next call.
        void starting (const juce::MemoryBlock& input) noexcept
        {
            current.store (&input);
            ++runs;
        }

    private:
        void watch()
        {
            auto seen = runs.load();
            int stillFor = 0;

            while (! stop)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                const auto now = runs.load();
                stillFor = now == seen ? stillFor + 1 : 0;
                seen = now;

                if (stillFor < 200)
                    continue;

                // The main thread is stuck inside the run and only reads the input.
                const auto* input = current.load();
                failures.createDirectory();
                const auto file = failures.getNonexistentChildFile ("state-hang", ".state");
                file.replaceWithData (input->getData(), input->getSize());
                std::cerr << "kfuzz-state-fuzz: one input kept the reader busy for 20 s (input in "
                          << file.getFullPathName() << ", seed " << seed << ")\n";
                std::_Exit (1);
            }
        }

        juce::File failures;
        juce::int64 seed;
        std::atomic<const juce::MemoryBlock*> current { nullptr };
        std::atomic<juce::int64> runs { 0 };
        std::atomic<bool> stop { false };
        std::thread thread { [this] { watch(); } };
    };
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const juce::File corpus (option (args, "--corpus", {}));
    const auto seconds = option (args, "--seconds", "60").getDoubleValue();
    const auto seed = option (args, "--seed", juce::String (juce::Time::currentTimeMillis())).getLargeIntValue();
    const juce::File failures (option (args, "--failures", juce::File::getCurrentWorkingDirectory().getFullPathName()));

    std::vector<juce::MemoryBlock> seeds;

    for (auto& file : corpus.findChildFiles (juce::File::findFiles, false, "*.state"))
    {
        juce::MemoryBlock blob;
        file.loadFileAsData (blob);
        seeds.push_back (blob);
    }

    if (seeds.empty())
    {
        std::cerr << "kfuzz-state-fuzz: no *.state seeds in " << corpus.getFullPathName() << "\n";
        return 2;
    }

    StateFuzzTarget target;
    Watchdog watchdog (failures, seed);
    StateMutator mutator (seed);
    juce::Random pick (seed + 1);
    std::vector<juce::MemoryBlock> pool (seeds);
    constexpr size_t maxPool = 512;
    size_t replaced = 0;

    juce::int64 executions = 0, accepted = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto deadline = start + seconds * 1000.0;

    // Every seed unchanged first: real states must pass every check.
    for (auto& s : seeds)
    {
        watchdog.starting (s);
        const auto outcome = target.run (s.getData(), s.getSize());
        ++executions;

        if (outcome.failure.isNotEmpty())
        {
            std::cerr << "kfuzz-state-fuzz: a seed fails: " << outcome.failure << "\n";
            return 1;
        }
    }

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto& parent = pool[(size_t) pick.nextInt ((int) pool.size())];
        const auto input = mutator.mutate (parent, pool);
        watchdog.starting (input);
        const auto outcome = target.run (input.getData(), input.getSize());
        ++executions;

        if (outcome.failure.isNotEmpty())
        {
            failures.createDirectory();
            const auto file = failures.getNonexistentChildFile ("state-failure", ".state");
            file.replaceWithData (input.getData(), input.getSize());
            std::cerr << "kfuzz-state-fuzz: " << outcome.failure << " (input in " << file.getFullPathName()
                      << ", seed " << seed << ")\n";
            return 1;
        }

        if (outcome.accepted)
        {
            ++accepted;

            if (pool.size() < maxPool)
                pool.push_back (input);
            else
                pool[seeds.size() + (replaced++ % (maxPool - seeds.size()))] = input;
        }
    }

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << "kfuzz-state-fuzz: " << executions << " executions in " << juce::String (elapsed, 1) << " s ("
              << juce::roundToInt ((double) executions / elapsed) << "/s), " << seeds.size() << " seeds, "
              << accepted << " mutants accepted, pool " << pool.size() << ", seed " << seed << "\n";
    return 0;
}
