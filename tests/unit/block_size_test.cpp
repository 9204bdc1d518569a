#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;

    // Settings changed right after prepare start their ramps, glides and the
    // fuzz type fade at sample 0, whatever the block size; after that nothing
    // changes during the render.
    juce::AudioBuffer<float> renderWithChanges (const juce::AudioBuffer<float>& input, int announced, int callSize)
    {
        PipelineHarness harness;
        harness.set (ParameterIds::gate, -50.0f);
        harness.set (ParameterIds::mix, 0.7f);
        harness.set (juce::String (ParameterIds::inputEqPrefix) + ParameterIds::midGain, 6.0f);
        harness.prepare (rate, announced);

        harness.set (ParameterIds::mode, 2.0f);
        harness.set (ParameterIds::fuzz, 0.8f);
        harness.set (ParameterIds::tone, 0.2f);
        harness.set (ParameterIds::volume, -4.0f);
        harness.set (juce::String (ParameterIds::outputEqPrefix) + ParameterIds::lowGain, 5.0f);
        return harness.render (input, callSize);
    }
}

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

    const auto input = makePluckedSignal (2, 20000, rate, 0.7f);
    const auto reference = renderWithChanges (input, 1, 1);
    EXPECT_GT (reference.getMagnitude (0, 20000), 0.1f);

    for (const auto& c : cases)
    {
        const auto output = renderWithChanges (input, c.announced, c.callSize);
        float worst = 0.0f;
        int worstAt = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                if (const auto d = std::abs (output.getSample (ch, i) - reference.getSample (ch, i)); ! (d <= worst))
                {
                    worst = d;
                    worstAt = i;
                }

        EXPECT_LE (worst, 1.0e-6f) << "announced " << c.announced << ", calls of " << c.callSize
                                   << ", worst at sample " << worstAt;
    }
}
