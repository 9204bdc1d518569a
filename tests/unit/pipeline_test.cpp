/*
 * Runs audio through the whole plugin and checks what a host relies on: silence stays silent,
 * block splitting does not change the sound, bad samples are removed, and latency, dry path and
 * meters agree with each other. Each test sets parameters on a harness, prepares it and then
 * either processes one buffer in place or renders a longer input in blocks of a given size. A
 * setting made before prepare holds from the first sample, while one made afterwards is a change
 * during playback, and several tests depend on that order.
 */
#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Compares bit for bit in effect, with no tolerance, so a NaN on either side fails as well.
    // The channel count comes from the first buffer; the second needs at least as many. A failed
    // ASSERT leaves this helper but not the test that called it.
    void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
    }

    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The same callback also reports other kinds of change, which must not be counted.
            if (details.latencyChanged)
                ++latencyChanges;
        }

        int latencyChanges = 0;
    };
}

TEST (Pipeline, SilenceGivesExactlyZeroInEveryMode)
{
    for (const auto mode : { 0.0f, 1.0f, 2.0f })
    {
        PipelineHarness harness;
        harness.set (ParameterIds::mode, mode);
        harness.set (ParameterIds::fuzz, 1.0f);
        harness.prepare (48000.0, 256);

        for (int n = 0; n < 20; ++n)
        {
            // Switch through the other types on the way.
            if (n == 5)
                harness.set (ParameterIds::mode, std::fmod (mode + 1.0f, 3.0f));
            // With the switch at block 5, each run passes through all three modes: starting at 2,
            // fmod (3, 3) gives 0 and fmod (4, 3) gives 1.
            if (n == 12)
                harness.set (ParameterIds::mode, std::fmod (mode + 2.0f, 3.0f));

            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            harness.process (buffer);
            // Exact zero, so neither an offset from the fuzz nor a click from a mode switch gets
            // by.
            ASSERT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "mode " << mode << " block " << n;
        }
    }
}

TEST (Pipeline, LongHostBlockEqualsSeparateCallsOfTheAnnouncedSize)
{
    const auto input = makePluckedSignal (2, 1300, 48000.0);
    PipelineHarness joined, separate;

    for (auto* harness : { &joined, &separate })
    {
        harness->prepare (48000.0, 512);
        // Set after prepare, so the mode change happens while rendering and has to fall on the
        // same samples in both harnesses.
        harness->set (ParameterIds::mode, 1.0f);
    }

    // One call of 1300 samples, more than the 512 announced, against calls of 512, 512 and 276.
    expectIdentical (joined.render (input, 1300), separate.render (input, 512));
}

TEST (Pipeline, SanitisesEverySampleThatIsNotPlausible)
{
    struct Case
    {
        float input, measured;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The limit of 64 itself still passes. Floats just above 64 are about 0.0000076 apart, so
    // 64.00001f becomes the very next value and shows that the limit is exact.
    const Case cases[] = { { 64.0f, 64.0f }, { -64.0f, 64.0f }, { 64.00001f, 0.0f }, { -70.0f, 0.0f },
                           { nan, 0.0f }, { inf, 0.0f }, { -inf, 0.0f } };

    for (const auto& c : cases)
    {
        // Peaks are held until someone takes them, so a harness used for several cases would still
        // show the 64 of an earlier one.
        PipelineHarness harness;
        harness.set (ParameterIds::bypass, 1.0f);
        harness.prepare (48000.0, 64);
        const auto latency = harness.processor.getLatencySamples();

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // The meter is expected to show the magnitude, 64 for -64. The delayed sample has to land
        // within this same block: with a latency of 4 it comes out at index 4 of 64.
        buffer.setSample (0, 0, c.input);
        buffer.setSample (1, 1, c.input);
        harness.process (buffer);

        EXPECT_EQ (harness.processor.inputPeak[0].load(), c.measured) << c.input;
        EXPECT_EQ (harness.processor.inputPeak[1].load(), c.measured) << c.input;
        // Bypassed, what passes comes out delayed; what does not is silence.
        EXPECT_NEAR (std::abs (buffer.getSample (0, latency)), c.measured, 1.0e-5f) << c.input;
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 64)));
    }
}

// Until prepare is called, not even the input clean-up runs: the NaN and the 100, which is above
// the limit of 64, both have to survive, and neither meters nor latency move.
TEST (Pipeline, BeforePrepareTheBufferIsUntouched)
{
    PipelineHarness harness;
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 4, 100.0f);
    harness.process (buffer);

    EXPECT_TRUE (std::isnan (buffer.getSample (0, 3)));
    EXPECT_EQ (buffer.getSample (1, 4), 100.0f);
    EXPECT_EQ (harness.processor.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (harness.processor.getLatencySamples(), 0);
}

TEST (Pipeline, StereoBufferAfterMonoPrepareProcessesChannelZeroOnly)
{
    PipelineHarness harness (1);
    harness.prepare (48000.0, 128);

    auto buffer = makePluckedSignal (2, 128, 48000.0);
    // Copied before the two bad samples go in, so it holds what the rest of channel 1 has to look
    // like afterwards.
    const auto original = buffer;
    buffer.setSample (1, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 11, 65.0f);
    harness.process (buffer);

    for (int i = 0; i < 128; ++i)
    {
        // The extra channel is still cleaned, with NaN and 65 turning to 0, but its other samples
        // stay at their own index, not even delayed by the latency.
        if (i == 10 || i == 11)
            EXPECT_EQ (buffer.getSample (1, i), 0.0f);
        else
            ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i)) << i;
    }

    EXPECT_GT (harness.processor.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (harness.processor.inputPeak[1].load(), 0.0f);
    EXPECT_EQ (harness.processor.outputPeak[1].load(), 0.0f);
}

TEST (Pipeline, ReportsFourSamplesOfLatencyAndTellsTheHostOnlyOnce)
{
    // The two half-band stages at 4x give 4 host samples at every rate.
    PipelineHarness harness;
    LatencyListener listener;
    // Added before the first prepare, or the one change from 0 to 4 would be missed.
    harness.processor.addListener (&listener);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto block : { 64, 512 })
        {
            harness.prepare (rate, block);
            EXPECT_EQ (harness.processor.getLatencySamples(), 4) << rate << " Hz, block " << block;
        }
    }

    // Six prepares, one notification: JUCE tells its listeners only when the new latency differs
    // from the old one.
    EXPECT_EQ (listener.latencyChanges, 1);
    // The processor holds a plain pointer, and the listener, declared later, is destroyed first.
    harness.processor.removeListener (&listener);
}

TEST (Pipeline, DryPathIsTheInputDelayedByTheLatency)
{
    // mix 0 gives the dry path bit for bit, bypass gives it within a rounding
    // of the crossfade; both sample for sample behind the input.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto* setting : { ParameterIds::mix, ParameterIds::bypass })
        {
            PipelineHarness harness;
            // Both settings lead to the dry signal, mix at 0 and bypass at 1. Wrapping the name in
            // a juce::String compares the text, not the pointers.
            harness.set (setting, juce::String (setting) == ParameterIds::mix ? 0.0f : 1.0f);
            harness.prepare (rate, 512);
            const auto latency = harness.processor.getLatencySamples();
            const auto input = makePluckedSignal (2, 4000, rate);
            // Blocks of 1300 exceed the announced 512, so the delay also has to carry over from
            // one sub-block to the next.
            const auto output = harness.render (input, 1300);
            const auto tolerance = juce::String (setting) == ParameterIds::mix ? 0.0f : 1.0e-6f;

            for (int c = 0; c < 2; ++c)
            {
                // The delay starts out empty, hence exact zeros first; with a latency of 4, output
                // sample 4 is then input sample 0.
                for (int i = 0; i < latency; ++i)
                    ASSERT_EQ (output.getSample (c, i), 0.0f);

                for (int i = latency; i < 4000; ++i)
                    ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i - latency), tolerance)
                        << setting << " at " << rate << " sample " << i;
            }
        }
    }
}

TEST (Pipeline, RePrepareClearsTheDryDelayAndSnapsTheRamps)
{
    const auto input = makePluckedSignal (2, 2048, 48000.0);
    PipelineHarness used, fresh;
    used.prepare (48000.0, 256);
    used.render (input, 256);
    // Changed after audio has run and before the second prepare. If that prepare left the ramps
    // sliding from the old values, or old samples in the delay, the output would differ from that
    // of the fresh harness.
    used.set (ParameterIds::fuzz, 0.9f);
    used.set (ParameterIds::tone, 0.1f);
    used.prepare (48000.0, 256);

    fresh.set (ParameterIds::fuzz, 0.9f);
    fresh.set (ParameterIds::tone, 0.1f);
    fresh.prepare (48000.0, 256);

    expectIdentical (used.render (input, 256), fresh.render (input, 256));
}

TEST (Pipeline, MetersTakeTheSanitisedInputAndTheFinalOutput)
{
    PipelineHarness harness;
    harness.set (ParameterIds::bypass, 1.0f);
    harness.prepare (48000.0, 100);
    auto& processor = harness.processor;

    juce::AudioBuffer<float> silence (2, 300);
    silence.clear();
    harness.process (silence);
    EXPECT_EQ (processor.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (processor.outputPeak[1].load(), 0.0f);

    // Three sub-blocks, the loudest sample in the last one; bypassed, the
    // output shows the same peak, above 0 dBFS and unclipped.
    juce::AudioBuffer<float> buffer (2, 300);
    buffer.clear();
    // Sub-blocks of 100 put 0.5 in the first and -1.5 in the third, so the meter has to keep the
    // largest magnitude across all of them. The 100 in channel 1 is above the limit of 64 and is
    // zeroed before measuring, which leaves 0.25 as the peak there.
    buffer.setSample (0, 50, 0.5f);
    buffer.setSample (0, 250, -1.5f);
    buffer.setSample (1, 120, 0.25f);
    buffer.setSample (1, 200, 100.0f);
    harness.process (buffer);

    // Reading with exchange empties the slot in the same step, so the check after the next silent
    // buffer sees only what that buffer measured.
    EXPECT_EQ (processor.inputPeak[0].exchange (0.0f), 1.5f);
    EXPECT_EQ (processor.inputPeak[1].exchange (0.0f), 0.25f);
    EXPECT_NEAR (processor.outputPeak[0].exchange (0.0f), 1.5f, 1.0e-6f);
    EXPECT_NEAR (processor.outputPeak[1].exchange (0.0f), 0.25f, 1.0e-6f);

    // Taken slots stay empty until something is measured again.
    silence.clear();
    harness.process (silence);
    EXPECT_EQ (processor.inputPeak[0].load(), 0.0f);
}

TEST (Pipeline, MonoLayoutRaisesOnlyTheFirstSlot)
{
    PipelineHarness harness (1);
    harness.prepare (44100.0, 64);
    auto buffer = makePluckedSignal (1, 64, 44100.0);
    harness.process (buffer);

    EXPECT_GT (harness.processor.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (harness.processor.inputPeak[1].load(), 0.0f);
    EXPECT_EQ (harness.processor.outputPeak[1].load(), 0.0f);
}

TEST (Pipeline, LoudInputStaysFiniteAndFreeOfSubnormalsAtEveryRateAndBlockSize)
{
    // Four rates, four block sizes and three modes make 48 runs, each with a new harness and a
    // quarter of a second of audio, from 11025 samples at 44.1 kHz to 48000 at 192 kHz.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto blockSize : { 1, 13, 512, 4096 })
        {
            for (const auto mode : { 0.0f, 1.0f, 2.0f })
            {
                PipelineHarness harness;
                harness.set (ParameterIds::mode, mode);
                harness.set (ParameterIds::fuzz, 1.0f);
                harness.set (ParameterIds::tone, 1.0f);
                harness.prepare (rate, blockSize);

                // Loud, then silence so the filters decay towards subnormals.
                auto input = makePluckedSignal (2, (int) rate / 4, rate, 20.0f);
                // The gain falls in a straight line from 1 to 0 over the second half, at 48 kHz
                // from sample 6000 of 12000 onwards.
                input.applyGainRamp (0, input.getNumSamples() / 2, input.getNumSamples() / 2, 1.0f, 0.0f);
                const auto output = harness.render (input, blockSize);

                // A subnormal counts as finite, so it needs its own check. Many processors
                // calculate with such values far more slowly, which matters on an audio thread.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (output.getSample (c, i)) && ! isSubnormal (output.getSample (c, i)))
                            << rate << " Hz, block " << blockSize << ", mode " << mode << ", sample " << i;
            }
        }
    }
}
