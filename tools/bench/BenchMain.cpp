/*
 * Times the whole plugin processor on synthetic chords and prints the results as Markdown table
 * rows. main reads the options into the file's globals, then walks the combinations and hands each
 * one to a row printer. The printers call realtimeFactor, which forces a SIMD target, builds a
 * fresh processor, feeds it block by block and divides the audio time by the CPU time. A higher
 * figure is therefore faster. The forced target is global to the process, so the cases run one
 * after another.
 */
#include "plugin/RudoZedProcessor.h"
#include "plugin/ParameterIds.h"
#include "plugin/FuzzQuality.h"

#include "dsp/simd/SimdTarget.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// Seconds of audio processed per CPU second of the processing thread, for
// each rate, channel count, block size, fuzz type and knob motion, with the
// fast kernels beside the scalar reference chain they are measured against.
//
// Usage: kfuzz-bench [--simd=sse2|avx2|avx512] [--seconds=S] [--quick] [--fast-only] [--quality]
// --quality: only the high quality's cost beside the standard one.
namespace
{
    // Length of audio per case, not of the whole run. A row with a reference column processes it
    // twice.
    double secondsPerCase = 4.0;

    double threadCpuSeconds()
    {
        // The clock counts only CPU time of the calling thread, so waiting while other programs
        // run does not lower the result, and work done on other threads is not seen.
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // Decaying plucked chords with a little noise: the fuzz, gate and
    // estimator all see something like playing.
    juce::AudioBuffer<float> makeInput (int numChannels, int numSamples, double rate)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // The fixed seed gives the same noise in every run, so the fast and reference chains get
        // identical input.
        juce::Random random (7);
        // A new chord every half second: 24000 samples at 48 kHz, after which t starts again from
        // zero.
        const auto period = (int) (rate * 0.5);

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto t = (double) (i % period) / rate;
                double v = 0.0;

                // The second channel is tuned 0.2 % higher (82.4 Hz becomes about 82.56 Hz), so
                // the two channels of a stereo case do not carry the same signal.
                for (const auto f : { 82.4, 123.5, 164.8, 207.7 })
                    v += std::sin (juce::MathConstants<double>::twoPi * f * (1.0 + 0.002 * c) * t);

                // Four sines sum to at most 4, so the peak stays below 0.6. By the end of the half
                // second the level has fallen to exp (-2), about 0.14 of its start.
                v *= 0.15 * std::exp (-t * 4.0);
                buffer.setSample (c, i, (float) v + 0.0005f * (random.nextFloat() - 0.5f));
            }
        }

        return buffer;
    }

    // The values index motionNames in printRow, so both need the same order.
    enum class Motion { steady, movingFuzz, glidingEq };

    // Filled by position in the tables below, so the order of the fields matters. Rows that stop
    // after motion get a fuzz of 0.6, no auto gain and the standard quality. mode runs from 0 to 2
    // and indexes modeNames.
    struct Case
    {
        double rate;
        int channels, blockSize, mode;
        Motion motion;
        float fuzz = 0.6f;
        bool autoGain = false;
        bool high = false;   // the high quality fuzz
    };

    // Takes the value in the parameter's own range and converts it, because setValueNotifyingHost
    // expects 0 to 1. The id has to be one the processor has.
    void setParameter (RudoZedProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    double realtimeFactor (const Case& c, SimdTarget target)
    {
        // Forced before the processor is built, so its constructor, prepareToPlay and every block
        // run under the same choice. It stays in force after the return, until the next call sets
        // another.
        setForcedSimdTarget (target);
        RudoZedProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);

        setParameter (processor, ParameterIds::mode, (float) c.mode);
        setParameter (processor, ParameterIds::fuzz, c.fuzz);
        setParameter (processor, ParameterIds::autogain, c.autoGain ? 1.0f : 0.0f);
        setParameter (processor, ParameterIds::gate, -70.0f);
        // The quality is set on the state tree, not through a parameter like the settings above.
        // Everything is in place before prepareToPlay.
        setQuality (processor.parameterState.state, c.high ? FuzzQuality::high : FuzzQuality::standard);
        processor.setRateAndBufferSizeDetails (c.rate, c.blockSize);
        processor.prepareToPlay (c.rate, c.blockSize);

        // Whole blocks only: 4 s at 48 kHz in blocks of 512 is 375 blocks, while at 44.1 kHz 344.5
        // is cut to 344. The result uses the count really processed.
        const auto numBlocks = (int) (secondsPerCase * c.rate / c.blockSize);
        const auto input = makeInput (c.channels, numBlocks * c.blockSize, c.rate);
        juce::AudioBuffer<float> block (c.channels, c.blockSize);
        juce::MidiBuffer midi;

        // Building the processor and the input is already done, so the clock covers only the loop:
        // the parameter changes, the copying and the processing.
        const auto start = threadCpuSeconds();

        for (int n = 0; n < numBlocks; ++n)
        {
            // A slow triangle sweep over the whole range, a new value every block.
            const auto triangle = std::abs (std::fmod ((float) n / (float) numBlocks * 4.0f, 2.0f) - 1.0f);

            // The sweep starts at 1, is down to 0 a quarter of the way through, back at 1 by the
            // middle, and then does the same again. It replaces c.fuzz from the first block on.
            if (c.motion == Motion::movingFuzz)
                setParameter (processor, ParameterIds::fuzz, triangle);

            // The input EQ's mid band kept gliding, so its filters run in the
            // double-precision form with new coefficients every sample.
            if (c.motion == Motion::glidingEq)
                setParameter (processor, "inMidGain", (n / 8) % 2 == 0 ? 12.0f : -12.0f);

            // processBlock works in place, so block still holds the last output and needs fresh
            // input each time.
            for (int ch = 0; ch < c.channels; ++ch)
                block.copyFrom (ch, 0, input, ch, n * c.blockSize, c.blockSize);

            processor.processBlock (block, midi);
        }

        const auto elapsed = threadCpuSeconds() - start;
        // 375 blocks of 512 at 48 kHz are 4 s of audio, so 0.02 s of CPU time gives 200. The lower
        // limit prevents a division by zero when the clock has not moved.
        return (double) (numBlocks * c.blockSize) / c.rate / std::max (elapsed, 1.0e-9);
    }
}

namespace
{
    // The best target this machine supports, unless --simd names another.
    SimdTarget fastTarget = bestSimdTarget();
    bool withReference = true;

    void printRow (const Case& c)
    {
        const char* modeNames[] = { "Germanium", "Silicon", "Tube" };
        const char* motionNames[] = { "steady", "fuzz moving", "in EQ mid gliding" };
        const auto fast = realtimeFactor (c, fastTarget);
        const auto reference = withReference ? realtimeFactor (c, SimdTarget::reference) : 0.0;
        // The text fills two cells, with the bar between them, so a row without a reference has as
        // many columns as the heading.
        char referenceColumns[64] = " - | - ";

        if (withReference)
            std::snprintf (referenceColumns, sizeof (referenceColumns), " %.1f | %.2f ", reference, fast / reference);

        std::printf ("| %.0f | %s | %d | %s | %.1f | %s | %s | %.1f |%s|\n", c.rate, c.channels == 1 ? "mono" : "stereo",
                     c.blockSize, modeNames[c.mode], c.fuzz, c.autoGain ? "on" : "off", motionNames[(int) c.motion],
                     fast, referenceColumns);
        // A case can take a while, so each row is pushed out as soon as it is done, even into a
        // pipe.
        std::fflush (stdout);
    }

    // What the high quality costs beside the standard one, at 48 kHz stereo.
    void printQualityRows()
    {
        const char* modeNames[] = { "Germanium", "Silicon", "Tube" };
        std::printf ("| fuzz type | auto gain | standard | high | high's cost (x standard) |\n");
        std::printf ("|---|---|---:|---:|---:|\n");

        for (const bool autoGain : { true, false })
            for (int mode = 0; mode < 3; ++mode)
            {
                // The same case runs twice with only high changed, so the difference comes from
                // the quality alone.
                Case c { 48000.0, 2, 512, mode, Motion::steady, 1.0f, autoGain };
                const auto standard = realtimeFactor (c, fastTarget);
                c.high = true;
                const auto high = realtimeFactor (c, fastTarget);
                // The figures are speeds, so the cost is the inverse ratio: 200 for standard and
                // 50 for high prints 4.00.
                std::printf ("| %s | %s | %.1f | %.1f | %.2f |\n", modeNames[mode], autoGain ? "on" : "off", standard,
                             high, standard / high);
                std::fflush (stdout);
            }
    }
}

int main (int argc, char** argv)
{
    // Has to outlive every processor made below, so it stays in scope for the whole of main.
    juce::ScopedJuceInitialiser_GUI juce;
    bool quick = false;
    bool qualityOnly = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument.rfind ("--simd=", 0) == 0)
        {
            const auto target = simdTargetFromName (argument.c_str() + 7);

            // The empty result is tested before it is dereferenced. The reference is refused
            // because it is what the fast target is compared with.
            if (! target || *target == SimdTarget::reference || ! isSimdTargetSupported (*target))
            {
                std::fprintf (stderr, "kfuzz-bench: %s is not a fast target this machine runs\n", argument.c_str() + 7);
                return 2;
            }

            fastTarget = *target;
        }
        else if (argument.rfind ("--seconds=", 0) == 0)
        {
            secondsPerCase = std::atof (argument.c_str() + 10);

            // atof gives 0 for text that is no number, which falls below the range. Written as a
            // negation, the test also turns away NaN, for which both comparisons are false.
            if (! (secondsPerCase >= 0.1 && secondsPerCase <= 600.0))
            {
                std::fprintf (stderr, "kfuzz-bench: --seconds takes 0.1 to 600\n");
                return 2;
            }
        }
        else if (argument == "--quick")
        {
            quick = true;
        }
        else if (argument == "--quality")
        {
            qualityOnly = true;
        }
        else if (argument == "--fast-only")
        {
            withReference = false;   // for profiling the fast chain alone
        }
        else
        {
            std::fprintf (stderr, "usage: kfuzz-bench [--simd=sse2|avx2|avx512] [--seconds=S] [--quick] [--fast-only] [--quality]\n");
            return 2;
        }
    }

    std::printf ("kfuzz-bench: realtime factor = seconds of audio per CPU second (%.1f s of audio per case)\n"
                 "fast kernels: %s; reference: the scalar chain with the maths library\n\n",
                 secondsPerCase, simdTargetName (fastTarget));
    // Takes precedence over the tables below, so --quick and --fast-only change nothing here.
    if (qualityOnly)
    {
        printQualityRows();
        return 0;
    }

    std::printf ("| rate (Hz) | channels | block | fuzz type | fuzz | auto gain | motion | fast | reference | ratio |\n");
    std::printf ("|---:|---:|---:|---|---:|---|---|---:|---:|---:|\n");

    // The whole chain at full drive with auto gain on, as a guitarist uses it.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto channels : { 1, 2 })
            for (int mode = 0; mode < 3; ++mode)
                printRow ({ rate, channels, 512, mode, Motion::steady, 1.0f, true });

    // The quick run ends after 18 rows: three rates, two channel counts and three fuzz types.
    if (quick)
        return 0;

    // 108 rows at the default fuzz of 0.6 without auto gain, so block size and knob motion can be
    // compared.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto channels : { 1, 2 })
            for (const auto blockSize : { 32, 128, 512 })
                for (int mode = 0; mode < 3; ++mode)
                    for (const auto motion : { Motion::steady, Motion::movingFuzz })
                        printRow ({ rate, channels, blockSize, mode, motion });

    // The gain target flips every 8 blocks, about 85 ms at a block size of 512 but only 5.3 ms at
    // 32, so the three rows differ in more than their block size.
    for (const auto blockSize : { 32, 128, 512 })
        printRow ({ 48000.0, 2, blockSize, 0, Motion::glidingEq });

    return 0;
}
