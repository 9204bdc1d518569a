#include "tests/unit/PipelineHarness.h"
#include "plugin/FuzzQuality.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    constexpr double rate = 48000.0;

    struct Settings
    {
        float mode;
        bool autoGain;
        bool high = false;
    };

    // Settings changed right after prepare start their ramps, glides and the
    // fuzz type fade at sample 0, whatever the block size; after that nothing
    // changes during the render. Both EQs bend the sound.
    juce::AudioBuffer<float> renderWithChanges (const juce::AudioBuffer<float>& input, Settings s, int announced,
                                                int callSize)
    {
        PipelineHarness harness;
        setQuality (harness.processor.parameterState.state, s.high ? FuzzQuality::high : FuzzQuality::standard);
        harness.set (ParameterIds::gate, -50.0f);
        harness.set (ParameterIds::mix, 0.7f);
        harness.set (ParameterIds::autogain, s.autoGain ? 1.0f : 0.0f);
        harness.set (juce::String (ParameterIds::inputEqPrefix) + ParameterIds::midGain, 6.0f);
        harness.prepare (rate, announced);

        harness.set (ParameterIds::mode, s.mode);
        harness.set (ParameterIds::fuzz, 0.8f);
        harness.set (ParameterIds::tone, 0.2f);
        harness.set (ParameterIds::volume, -4.0f);
        harness.set (juce::String (ParameterIds::outputEqPrefix) + ParameterIds::lowGain, 5.0f);
        harness.set (juce::String (ParameterIds::outputEqPrefix) + ParameterIds::highGain, -3.0f);
        return harness.render (input, callSize);
    }

    // Where the bits of two renders first differ, or -1.
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& channel)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (channel = 0; channel < a.getNumChannels(); ++channel)
                if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                    return i;

        return -1;
    }
}

// Nothing in the chain may depend on where a host's blocks end: the output
// is the same, bit for bit, for every block size.
TEST (BlockSize, OutputDoesNotDependOnTheHostBlockSize)
{
    struct Case
    {
        int announced, callSize;
    };

    // Around the 8 ms fade (384 samples), powers of two, odd sizes, and hosts
    // that call with other sizes than they announced.
    const Case cases[] = { { 2, 2 }, { 3, 3 }, { 7, 7 }, { 64, 64 }, { 100, 100 }, { 383, 383 }, { 384, 384 },
                           { 385, 385 }, { 512, 512 }, { 1000, 1000 }, { 4096, 4096 }, { 16384, 16384 },
                           { 512, 4096 }, { 4096, 37 } };
    const Settings settings[] = { { 0.0f, true }, { 1.0f, true }, { 2.0f, true },
                                  { 0.0f, false }, { 1.0f, false }, { 2.0f, false },
                                  { 0.0f, true, true }, { 1.0f, false, true }, { 2.0f, true, true } };

    // Plucked notes, then their tail into silence, where small filter states
    // decay (and were once snapped to zero at the end of each call).
    auto input = makePluckedSignal (2, 30000, rate, 0.7f);
    for (int ch = 0; ch < 2; ++ch)
        input.applyGainRamp (ch, 12000, 8000, 1.0f, 0.0f), input.clear (ch, 20000, 10000);

    for (const auto s : settings)
    {
        const auto reference = renderWithChanges (input, s, 1, 1);
        EXPECT_GT (reference.getMagnitude (0, 20000), 0.1f);

        for (const auto& c : cases)
        {
            const auto output = renderWithChanges (input, s, c.announced, c.callSize);
            int channel = 0;
            const auto at = firstDifference (reference, output, channel);

            EXPECT_EQ (at, -1) << "mode " << s.mode << ", auto gain " << s.autoGain << ", high " << s.high << ", announced "
                               << c.announced << ", calls of " << c.callSize << ": channel " << channel
                               << " differs first at sample " << at;
        }
    }
}
