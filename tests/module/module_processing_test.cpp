/*
 * Runs audio through the plug-in block by block, as a host does, and checks the samples that come
 * back. One test sweeps sample rates and block sizes with a varied signal, one feeds pure silence,
 * and one compares bypassed output with its input. Settings are applied before prepareToPlay, and
 * processBlock then works in place, so each round refills its buffer or walks along a longer one.
 */
#include "tests/module/ModuleFixture.h"

namespace
{
    // A test signal with a bit of everything: a tone, a burst of noise, a
    // loud transient and a stretch of silence.
    void fillTestSignal (juce::AudioBuffer<float>& buffer, double rate, int offset, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The offset makes time run on from block to block, so the tone joins up without a
                // jump at the block edges.
                const auto n = offset + i;
                const auto t = (double) n / rate;
                // The pattern repeats every half second: tone to 0.2 s, noise to 0.3 s, a 0.5 ms
                // pulse above full scale (about 24 samples at 48 kHz), then silence.
                const auto phase = std::fmod (t, 0.5);
                float x = 0.0f;

                if (phase < 0.2)
                    x = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + c));
                else if (phase < 0.3)
                    x = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
                else if (phase < 0.3005)
                    x = 1.5f;

                buffer.setSample (c, i, x);
            }
    }
}

TEST (ModuleProcessing, FiniteOutputWithoutSubnormalsAtEveryRateAndBlockSize)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 7, 64, 512, 4096 };
    const char* modes[] = { "0", "1", "2" };

    for (auto rate : rates)
        for (auto block : blocks)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            auto plugin = ModuleFixture::load (ModuleFixture::vst3Bundle(), rate, block);
            ASSERT_NE (plugin.loaded.instance, nullptr);
            ASSERT_TRUE (PluginHost::setChannelLayout (*plugin, 2));

            juce::String error;
            ASSERT_TRUE (PluginHost::applySetting (*plugin, "fuzz", "0.9", error)) << error;
            ASSERT_TRUE (PluginHost::applySetting (*plugin, "gate", "-60", error)) << error;
            plugin->prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            juce::Random random (7);
            // Covers one whole half-second pattern plus 0.1 s of the next, so the tone also
            // returns after the silence.
            const auto total = (int) (rate * 0.6);
            auto* modeParameter = PluginHost::findParameter (*plugin, "mode");

            for (int start = 0, count = 0; start < total; start += block, ++count)
            {
                fillTestSignal (buffer, rate, start, random);

                // Switch the fuzz type now and then, as a user would.
                if (count % juce::jmax (1, (int) (rate * 0.15) / block) == 0)
                    modeParameter->setValueNotifyingHost (modeParameter->getValueForText (modes[(start / block) % 3]));

                plugin->processBlock (buffer, midi);
                // Checked after each block, so a failure names the block's first sample.
                ASSERT_GE (ModuleFixture::checkedPeak (buffer), 0.0f) << "at sample " << start;
            }

            plugin->releaseResources();
        }
}

TEST (ModuleProcessing, SilenceInGivesSilenceOut)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // 200 blocks of 256 samples are 51200, just over a second at 48 kHz. The comparison is exact:
    // the faintest residue fails.
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        ASSERT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "block " << i;
    }
}

TEST (ModuleProcessing, BypassGivesTheInputDelayedByTheReportedLatency)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);
    juce::String error;
    ASSERT_TRUE (PluginHost::applySetting (*plugin, "bypass", "1", error)) << error;
    plugin->prepareToPlay (48000.0, 128);
    // Read after prepareToPlay, where a plug-in may still set its latency.
    const auto latency = plugin->getLatencySamples();
    EXPECT_EQ (latency, 4);

    juce::Random random (3);
    // A whole number of blocks, so the last one ends exactly at the end of the buffer.
    juce::AudioBuffer<float> input (2, 128 * 40);
    fillTestSignal (input, 48000.0, 0, random);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += 128)
    {
        // Refers to the memory of output without copying; input stays untouched for the
        // comparison.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 128);
        plugin->processBlock (block, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // With a latency of 4, outputs 0 to 3 are zero and output 4 equals input 0. The
            // condition also keeps the index from going negative.
            const auto expected = i >= latency ? input.getSample (c, i - latency) : 0.0f;
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
}
