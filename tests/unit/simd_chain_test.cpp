#include "tests/unit/PipelineHarness.h"
#include "tests/unit/FastSimdTargets.h"
#include "dsp/simd/SimdTarget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// The whole chain on every fast target this machine runs against the scalar
// reference chain with the maths library: the auto gain within 0.01 dB, the
// same gate decisions, and every output sample within 1e-5 or within twice
// what the reference itself moves when its input moves by one float step,
// whichever is larger. The chain is that sensitive: at full drive it
// amplifies a one-step change of its input by some 60 dB, and the EQs'
// settled float biquads have their own rounding noise of up to 1e-4 at low
// corners (a new input gives new noise, which the fuzz then amplifies), so no
// implementation that rounds differently anywhere can stay within 1e-5 there.
// The fast targets with the same arithmetic (fused multiply-adds in the
// curves: AVX2 and AVX-512) must agree bit for bit.
namespace
{
    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr float fuzzValues[] = { 0.0f, 0.3f, 0.7f, 1.0f };
    constexpr float toneValues[] = { 0.0f, 0.5f, 1.0f };
    constexpr int blockSize = 128;
    constexpr float gateThresholdDb = -45.0f;   // closes 6 dB lower

    enum class Signal { plucked, sweep, bursts };

    juce::AudioBuffer<float> makeSignal (Signal kind, int numChannels, int numSamples, double rate)
    {
        if (kind == Signal::plucked)
            return makePluckedSignal (numChannels, numSamples, rate, 0.6f, 3);

        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        juce::Random random (11);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = (double) i / rate;
            float v;

            if (kind == Signal::sweep)
            {
                // 40 Hz rising an octave every 0.2 s, at 0.3.
                const auto phase = juce::MathConstants<double>::twoPi * 40.0 * 0.2 / std::log (2.0)
                                 * (std::exp2 (t / 0.2) - 1.0);
                v = (float) (0.3 * std::sin (phase));
            }
            else
            {
                // 120 ms of noise, then 130 ms of digital silence.
                v = std::fmod (t, 0.25) < 0.12 ? 0.4f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
            }

            for (int c = 0; c < numChannels; ++c)
                buffer.setSample (c, i, c == 0 ? v : 0.8f * v);
        }

        return buffer;
    }

    struct Setting
    {
        Signal signal;
        int mode;
        float fuzz, tone;
        bool autoGain;
        double rate;
        int channels;
        bool outputEq = true;
    };

    struct Render
    {
        juce::AudioBuffer<float> output;
        std::vector<double> gainDb;   // per block
        std::vector<bool> gateOpen;   // per block
    };

    // With KFUZZ_CHAIN_DUMP naming a folder, every render writes its output
    // samples, per-block gains and gate states there, numbered in the order
    // the tests run, so two builds can be compared byte for byte.
    void dumpRender (const Setting& s, SimdTarget target, bool nudged, const Render& r)
    {
        static int counter = 0;
        const auto* folder = std::getenv ("KFUZZ_CHAIN_DUMP");

        if (folder == nullptr || *folder == 0)
            return;

        char name[512];
        std::snprintf (name, sizeof (name), "%s/%05d-%s-mode%d-fuzz%.2f-tone%.2f-ag%d-%.0f-ch%d-sig%d-oeq%d%s.bin",
                       folder, counter++, simdTargetName (target), s.mode, (double) s.fuzz, (double) s.tone,
                       (int) s.autoGain, s.rate, s.channels, (int) s.signal, (int) s.outputEq, nudged ? "-nudged" : "");

        if (auto* file = std::fopen (name, "wb"))
        {
            for (int c = 0; c < r.output.getNumChannels(); ++c)
                std::fwrite (r.output.getReadPointer (c), sizeof (float), (size_t) r.output.getNumSamples(), file);

            std::fwrite (r.gainDb.data(), sizeof (double), r.gainDb.size(), file);

            for (const bool open : r.gateOpen)
                std::fputc (open ? 1 : 0, file);

            std::fclose (file);
        }
    }

    Render render (const Setting& s, SimdTarget target, double seconds, bool nudgeInput = false)
    {
        setForcedSimdTarget (target);
        PipelineHarness h (s.channels);
        h.set (ParameterIds::mode, (float) s.mode);
        h.set (ParameterIds::fuzz, s.fuzz);
        h.set (ParameterIds::tone, s.tone);
        h.set (ParameterIds::autogain, s.autoGain ? 1.0f : 0.0f);
        h.set (ParameterIds::mix, 0.5f);
        h.set (ParameterIds::gate, gateThresholdDb);

        // Both EQs on, with boosts: the output low shelf lifts any DC left.
        for (const auto* prefix : { "in", "out" })
        {
            if (! s.outputEq && juce::String (prefix) == "out")
                continue;

            h.set (juce::String (prefix) + ParameterIds::lowGain, 6.0f);
            h.set (juce::String (prefix) + ParameterIds::midGain, 4.0f);
            h.set (juce::String (prefix) + ParameterIds::highGain, 3.0f);
            h.set (juce::String (prefix) + ParameterIds::eqOn, 1.0f);
        }

        h.prepare (s.rate, blockSize);
        EXPECT_EQ (h.processor.getSimdTarget(), target);

        Render r;
        r.output = makeSignal (s.signal, s.channels, (int) (seconds * s.rate), s.rate);

        // One float step up, except next to the gate's thresholds, where a
        // step could move its decision by a sample and measure the gate
        // instead of the chain's precision.
        if (nudgeInput)
        {
            const auto openAt = std::pow (10.0, gateThresholdDb / 20.0);

            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < r.output.getNumSamples(); ++i)
                {
                    const auto x = r.output.getSample (c, i);
                    const auto nearThreshold = [x] (double threshold)
                    { return std::abs (std::abs ((double) x) / threshold - 1.0) < 0.01; };

                    if (! nearThreshold (openAt) && ! nearThreshold (openAt * std::pow (10.0, -0.3)))
                        r.output.setSample (c, i, std::nextafter (x, 1.0f));
                }
        }

        juce::MidiBuffer midi;

        for (int start = 0; start < r.output.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, r.output.getNumSamples() - start);
            juce::AudioBuffer<float> block (r.output.getArrayOfWritePointers(), s.channels, start, length);
            h.processor.processBlock (block, midi);
            r.gainDb.push_back (h.processor.getAutoGainEstimator().getGainDb());
            r.gateOpen.push_back (h.processor.getNoiseGate().isOpen());
        }

        setForcedSimdTarget (std::nullopt);
        dumpRender (s, target, nudgeInput, r);
        return r;
    }

    // Every type, fuzz value and signal; tone, auto gain, rate and channel
    // count rotate through the cases so each value meets every type.
    std::vector<Setting> corpus (bool reduced)
    {
        std::vector<Setting> settings;
        int n = 0;

        for (const auto signal : { Signal::plucked, Signal::sweep, Signal::bursts })
            for (int mode = 0; mode < 3; ++mode)
                for (const auto fuzz : fuzzValues)
                    for (int variant = 0; variant < (reduced ? 1 : 2); ++variant, ++n)
                        settings.push_back ({ signal, mode, fuzz, toneValues[n % 3], (n / 3) % 2 == 0,
                                              rates[(n / 2) % 3], 1 + (n + n / 6) % 2 });

        if (reduced)
        {
            std::vector<Setting> every7th;

            for (size_t i = 0; i < settings.size(); i += 7)
                every7th.push_back (settings[i]);

            return every7th;
        }

        return settings;
    }

    double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double largest = 0.0;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, (double) std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return largest;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

TEST (SimdChain, EveryFastTargetRendersLikeTheReference)
{
    // The sanitizers and an emulated processor (the SSE2-only run under qemu
    // in scripts/run-tests.sh, with KFUZZ_REDUCED_CASES set) take the
    // reduced corpus.
#if KFUZZ_SANITIZE
    const bool reduced = true;
#else
    const bool reduced = std::getenv ("KFUZZ_REDUCED_CASES") != nullptr;
#endif
    const auto settings = corpus (reduced);
    const double seconds = reduced ? 0.3 : 0.75;
    const auto targets = fastSimdTargets();
    ASSERT_FALSE (targets.empty());

    // The run on a processor without AVX must test the SSE2 kernels alone.
    if (const auto* only = std::getenv ("KFUZZ_EXPECT_ONLY_TARGET"))
    {
        ASSERT_EQ (targets.size(), 1u);
        ASSERT_STREQ (simdTargetName (targets[0]), only);
    }

    double worstSample = 0.0, worstGain = 0.0, worstRatio = 0.0, worstTolerance = 0.0;
    int withinAbsolute = 0;

    for (const auto& s : settings)
    {
        const auto where = ::testing::Message() << "mode " << s.mode << " fuzz " << s.fuzz << " tone " << s.tone
                                                << " auto gain " << s.autoGain << " at " << s.rate << " with "
                                                << s.channels << " channels, signal " << (int) s.signal;
        const auto reference = render (s, SimdTarget::reference, seconds);
        const auto nudged = render (s, SimdTarget::reference, seconds, true);
        const auto sensitivity = largestDifference (reference.output, nudged.output);
        const auto floor = std::max (1.0e-5, 2.0 * sensitivity);
        const auto peak = (double) reference.output.getMagnitude (0, reference.output.getNumSamples());
        std::optional<Render> firstFused;

        for (const auto target : targets)
        {
            const auto fast = render (s, target, seconds);
            const auto difference = largestDifference (fast.output, reference.output);
            double gainDifference = 0.0;

            for (size_t b = 0; b < reference.gainDb.size(); ++b)
                gainDifference = std::max (gainDifference, std::abs (fast.gainDb[b] - reference.gainDb[b]));

            // An auto gain apart by the allowed fraction of a dB moves the
            // output by as much as that gain difference explains, no more.
            const auto tolerance = floor + peak * (std::pow (10.0, gainDifference / 20.0) - 1.0);
            EXPECT_LE (difference, tolerance) << simdTargetName (target) << " " << where;
            EXPECT_LE (gainDifference, 0.01) << simdTargetName (target) << " " << where;
            EXPECT_EQ (fast.gateOpen, reference.gateOpen) << simdTargetName (target) << " " << where;

            if (target != SimdTarget::sse2)
            {
                if (firstFused)
                    EXPECT_TRUE (sameSamples (fast.output, firstFused->output))
                        << simdTargetName (target) << " differs from the other fused target, " << where;
                else
                    firstFused = fast;
            }

            worstSample = std::max (worstSample, difference);
            worstGain = std::max (worstGain, gainDifference);
            worstRatio = std::max (worstRatio, difference / std::max (sensitivity, 1.0e-30));
            worstTolerance = std::max (worstTolerance, tolerance);
            withinAbsolute += difference <= 1.0e-5 ? 1 : 0;
        }
    }

    std::printf ("[ fast      ] %zu cases x %zu targets: largest sample difference %.3g (%d of %zu within 1e-5), "
                 "at most %.2f of the reference's own one-step sensitivity (largest tolerance %.3g); "
                 "largest gainDb difference %.3g dB\n",
                 settings.size(), targets.size(), worstSample, withinAbsolute, settings.size() * targets.size(),
                 worstRatio, worstTolerance, worstGain);
}

// Where the chain is well conditioned (moderate drive, no output EQ after the
// fuzz) the fast targets stay within 1e-5 of the reference on every sample.
TEST (SimdChain, ModerateDriveStaysWithinMinus100dB)
{
    for (const auto target : fastSimdTargets())
        for (const auto signal : { Signal::plucked, Signal::bursts })
            for (int mode = 0; mode < 3; ++mode)
                for (const auto fuzz : { 0.0f, 0.3f })
                    for (const auto rate : rates)
                    {
                        const Setting s { signal, mode, fuzz, 0.5f, false, rate, 2, false };
                        const auto reference = render (s, SimdTarget::reference, 0.3);
                        const auto fast = render (s, target, 0.3);
                        EXPECT_LE (largestDifference (fast.output, reference.output), 1.0e-5)
                            << simdTargetName (target) << " mode " << mode << " fuzz " << fuzz << " at " << rate;
                    }
}

// Digital silence into a prepared chain with everything on comes out as
// exactly 0 on every target, from the first sample.
TEST (SimdChain, SilenceGivesExactlyZero)
{
    SimdTarget all[4];

    for (int t = 0, n = supportedSimdTargets (all); t < n; ++t)
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            Setting s { Signal::bursts, mode, 1.0f, 0.5f, true, 48000.0, 2 };
            setForcedSimdTarget (all[t]);
            PipelineHarness h (2);
            h.set (ParameterIds::mode, (float) mode);
            h.set (ParameterIds::fuzz, 1.0f);
            h.set (ParameterIds::autogain, 1.0f);
            h.set ("outLowGain", 15.0f);
            h.prepare (s.rate, blockSize);
            setForcedSimdTarget (std::nullopt);

            juce::AudioBuffer<float> silence (2, 48000);
            silence.clear();
            const auto out = h.render (silence, blockSize);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (c, i), 0.0f) << simdTargetName (all[t]) << " mode " << mode << " at " << i;
        }
    }
}

// Silence after loud playing settles to exactly 0 within a few seconds on
// every target, in every mode, with the gate off and an output low shelf
// that would lift any DC left behind.
TEST (SimdChain, SilenceAfterSoundSettlesToExactlyZero)
{
    SimdTarget all[4];

    for (int t = 0, n = supportedSimdTargets (all); t < n; ++t)
    {
        for (int mode = 0; mode < 3; ++mode)
        {
            constexpr double rate = 48000.0;
            setForcedSimdTarget (all[t]);
            PipelineHarness h (2);
            h.set (ParameterIds::mode, (float) mode);
            h.set (ParameterIds::fuzz, 0.8f);
            h.set (ParameterIds::tone, 0.2f);
            h.set (ParameterIds::autogain, 1.0f);
            h.set ("outLowGain", 15.0f);
            h.prepare (rate, blockSize);
            setForcedSimdTarget (std::nullopt);

            auto signal = makePluckedSignal (2, (int) (5.0 * rate), rate, 1.0f, 5);

            for (int c = 0; c < 2; ++c)
                signal.clear (c, (int) rate, signal.getNumSamples() - (int) rate);

            const auto out = h.render (signal, blockSize);
            int lastNonZero = -1;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    if (! juce::exactlyEqual (out.getSample (c, i), 0.0f))
                        lastNonZero = std::max (lastNonZero, i);

            EXPECT_GT (lastNonZero, (int) rate / 2) << "the playing itself came out";
            EXPECT_LT (lastNonZero, (int) (4.0 * rate))
                << simdTargetName (all[t]) << " mode " << mode << ": still "
                << out.getSample (0, out.getNumSamples() - 1) << " at the end";
            std::printf ("[ %-9s ] mode %d: exactly 0 from %.2f s after the playing stopped\n",
                         simdTargetName (all[t]), mode, (double) (lastNonZero + 1) / rate - 1.0);
        }
    }
}
