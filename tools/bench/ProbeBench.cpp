/*
 * Feeds a synthetic dry and wet pair sample by sample through PerSampleAutoGainEstimator and
 * prints the CPU time as a Markdown table. The signals are made once in main and only read
 * afterwards, so all runs share them. Each run builds and prepares its own estimator before the
 * clock starts, so no state carries over from one run to the next. The table is made twice, with
 * the input EQ flag off and on, each with its own reference time.
 */
#include "tests/support/PerSampleAutoGainEstimator.h"
#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/simd/SimdTarget.h"
#include "tools/bench/BenchSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Cost of the auto gain estimator alone per host sample (the probes, the
// K-weighting of dry and wet and the statistics) on plucked chords, for the
// scalar reference and every instruction set the machine runs.
namespace
{
    constexpr double rate = 48000.0;
    constexpr double secondsPerRun = 2.0;
    constexpr int runsPerCase = 5;   // the fastest run counts: the machine may be busy

    using BenchSupport::threadCpuSeconds;

    // Interleaved stereo: channel ch of frame i is at 2 * i + ch.
    struct Signals
    {
        std::vector<float> dry, wet;
    };

    Signals makeSignals (int numSamples)
    {
        Signals s;
        s.dry.resize ((size_t) numSamples * 2);
        s.wet.resize ((size_t) numSamples * 2);
        // The chord is struck again every 24000 samples, four times in the two seconds.
        const auto period = (int) (rate * 0.5);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) (i % period) / rate;
            double v = 0.0;

            for (const auto f : { 82.4, 123.5, 164.8, 207.7 })
                v += std::sin (juce::MathConstants<double>::twoPi * f * t);

            // Four sines at 0.15 stay within 0.6. The decay leaves about 14 % of the level after
            // half a second, when t returns to 0 and the sines start again from zero.
            v *= 0.15 * std::exp (-t * 4.0);

            for (int ch = 0; ch < 2; ++ch)
            {
                s.dry[(size_t) (2 * i + ch)] = (float) v;
                s.wet[(size_t) (2 * i + ch)] = (float) std::tanh (20.0 * v) * 0.3f;
            }
        }

        return s;
    }

    double nanosecondsPerSample (const Signals& signals, SimdTarget target, bool inputEqActive)
    {
        const auto numSamples = (int) (signals.dry.size() / 2);
        // As on the audio thread.
        juce::ScopedNoDenormals noDenormals;
        PerSampleAutoGainEstimator estimator;
        estimator.prepare (rate, target);

        const auto start = threadCpuSeconds();
        float sink = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto* dry = &signals.dry[(size_t) (2 * i)];
            // The input analysis goes in before processSample for the same frame, and both calls
            // are inside the timing.
            estimator.addInputAnalysis (dry[0], dry[0] * 1.5f, 1.0f, inputEqActive);
            // Adding up the results keeps them in use, and an infinite or NaN one stays in the
            // sum, so one check after the loop covers the whole run.
            sink += estimator.processSample (dry, &signals.wet[(size_t) (2 * i)], dry[0], 2,
                                             0, 1.0f, 0.61f, 1.77f);
        }

        const auto elapsed = threadCpuSeconds() - start;

        if (! std::isfinite (sink))
            std::printf ("(non-finite gain)\n");

        return elapsed * 1.0e9 / numSamples;
    }
}

// Usage: kfuzz-probe-bench [reference|sse2|avx2|avx512] (default: every target)
int main (int argc, char** argv)
{
    std::optional<SimdTarget> only;

    if (! BenchSupport::readTargetArgument (argc, argv, "kfuzz-probe-bench", only))
        return 1;

    std::printf ("kfuzz-probe-bench: auto gain estimator at %.0f Hz, stereo, fuzz 1, fastest of %d runs of %.0f s\n\n",
                 rate, runsPerCase, secondsPerRun);
    std::printf ("| target | input EQ | ns per host sample | realtime factor | vs reference |\n|---|---|---:|---:|---:|\n");

    const auto signals = makeSignals ((int) (secondsPerRun * rate));
    SimdTarget targets[4];
    const auto numTargets = supportedSimdTargets (targets);

    for (const auto eqActive : { false, true })
    {
        double referenceNs = 0.0;

        for (int t = 0; t < numTargets; ++t)
        {
            // The reference is measured whatever target was picked, since the last column needs
            // its time, and it has to be listed ahead of the rest.
            if (only && targets[t] != *only && targets[t] != SimdTarget::reference)
                continue;

            auto ns = nanosecondsPerSample (signals, targets[t], eqActive);

            for (int run = 1; run < runsPerCase; ++run)
                ns = std::min (ns, nanosecondsPerSample (signals, targets[t], eqActive));

            if (targets[t] == SimdTarget::reference)
                referenceNs = ns;

            // The realtime factor is one second over the time spent on one second of audio: 100 ns
            // at 48 kHz takes 4.8 ms, a factor of 208.
            std::printf ("| %s | %s | %.1f | %.0f | %.2fx |\n", simdTargetName (targets[t]),
                         eqActive ? "active (live probes on)" : "flat", ns, 1.0e9 / (ns * rate), referenceNs / ns);
            // Shows each row as soon as it is measured, even through a pipe.
            std::fflush (stdout);
        }
    }

    return 0;
}
