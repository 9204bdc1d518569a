/*
 * Times ThreeBandEq::equaliseSettled on the thread's CPU clock and prints a Markdown table. main
 * sets four gains on a real processor and loads them once as EqSettings, so the EQ gets its
 * settings by way of the plug-in's own parameters. One ThreeBandEq then serves all cases: the
 * kernel set is switched first, and nanosecondsPerSample prepares the EQ again before each timed
 * pass. The reference time of each channel and block size is kept for the ratio in the last
 * column.
 */
#include "dsp/eq/ThreeBandEq.h"
#include "plugin/EqParameters.h"
#include "dsp/simd/SimdTarget.h"
#include "tools/bench/BenchSupport.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Cost of a settled three-band EQ run over whole blocks, per host sample
// (all channels of that sample), for mono and stereo and a few block sizes,
// for the reference block form and every instruction set the machine runs.
namespace
{
    constexpr double rate = 48000.0;
    constexpr double secondsPerRun = 2.0;
    constexpr int runsPerCase = 5;   // the fastest run counts: the machine may be busy

    using BenchSupport::threadCpuSeconds;

    // Takes the value in the parameter's own units; setValueNotifyingHost expects 0 to 1, hence
    // the conversion. The suffix must complete an existing ID, since getParameter returns null for
    // an unknown one.
    void setParameter (RudoZedProcessor& processor, const char* suffix, float value)
    {
        auto* parameter = processor.parameterState.getParameter (juce::String (ParameterIds::inputEqPrefix) + suffix);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A sine of amplitude 0.3 with noise within 0.005 either way. The fixed seed gives every run
    // and target the same samples.
    std::vector<float> makeSignal (int numSamples, double frequency)
    {
        std::vector<float> s ((size_t) numSamples);
        juce::Random random (3);

        for (int i = 0; i < numSamples; ++i)
            s[(size_t) i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)
                            + 0.01f * (random.nextFloat() - 0.5f);

        return s;
    }

    // The EQ overwrites its input, so each call makes new signals, before the clock starts.
    double nanosecondsPerSample (ThreeBandEq& eq, const EqSettings& settings, int numChannels, int blockSize)
    {
        const auto numSamples = (int) (secondsPerRun * rate);
        std::vector<float> left = makeSignal (numSamples, 110.0), right = makeSignal (numSamples, 165.0);
        float* channels[2] = { left.data(), right.data() };
        // As on the audio thread.
        juce::ScopedNoDenormals noDenormals;
        eq.prepare (rate, settings);

        const auto start = threadCpuSeconds();

        for (int offset = 0; offset < numSamples; offset += blockSize)
        {
            float* block[2] = { channels[0] + offset, channels[1] + offset };
            // The last block may be short: 96000 samples in blocks of 37 leave 22 at the end.
            eq.equaliseSettled (block, numChannels, std::min (blockSize, numSamples - offset));
        }

        const auto elapsed = threadCpuSeconds() - start;

        // Infinity or NaN in either last sample survives the sum, so one test covers both
        // channels; in mono the right one is still the plain input.
        if (! std::isfinite (left.back() + right.back()))
            std::printf ("(non-finite output)\n");

        // Divided by sample frames, not by channels: 0.96 ms for 96000 frames gives 10 ns, mono or
        // stereo.
        return elapsed * 1.0e9 / numSamples;
    }
}

// Usage: kfuzz-eq-bench [reference|sse2|avx2|avx512] (default: every target)
int main (int argc, char** argv)
{
    std::optional<SimdTarget> only;

    if (! BenchSupport::readTargetArgument (argc, argv, "kfuzz-eq-bench", only))
        return 1;

    // Declared before the processor, so JUCE is still up when the processor is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    RudoZedProcessor processor;
    setParameter (processor, ParameterIds::lowGain, 6.0f);
    setParameter (processor, ParameterIds::midGain, -4.0f);
    setParameter (processor, ParameterIds::highGain, 3.0f);
    setParameter (processor, ParameterIds::level, -2.0f);

    ThreeBandEq eq;
    const auto settings = EqParameters (processor.parameterState, ParameterIds::inputEqPrefix).load();

    std::printf ("kfuzz-eq-bench: settled three-band EQ at %.0f Hz, fastest of %d runs of %.0f s\n\n",
                 rate, runsPerCase, secondsPerRun);
    std::printf ("| target | channels | block | ns per host sample | vs reference |\n|---|---|---:|---:|---:|\n");

    SimdTarget targets[4];
    const auto numTargets = supportedSimdTargets (targets);

    for (const auto numChannels : { 1, 2 })
    {
        for (const auto blockSize : { 37, 512, 4096 })
        {
            double referenceNs = 0.0;

            for (int t = 0; t < numTargets; ++t)
            {
                // The reference runs even when another target is picked, because the ratio divides
                // by its time. It has to come before the others in the list; until it is measured
                // the ratio prints as 0.00x.
                if (only && targets[t] != *only && targets[t] != SimdTarget::reference)
                    continue;

                eq.setSimdTarget (targets[t]);
                auto ns = nanosecondsPerSample (eq, settings, numChannels, blockSize);

                for (int run = 1; run < runsPerCase; ++run)
                    ns = std::min (ns, nanosecondsPerSample (eq, settings, numChannels, blockSize));

                if (targets[t] == SimdTarget::reference)
                    referenceNs = ns;

                std::printf ("| %s | %s | %d | %.2f | %.2fx |\n", simdTargetName (targets[t]),
                             numChannels == 1 ? "mono" : "stereo", blockSize, ns, referenceNs / ns);
                std::fflush (stdout);
            }
        }
    }

    return 0;
}
