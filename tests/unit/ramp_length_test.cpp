#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

// The lengths of the processor's ramps, watched through the output: a
// processor whose setting changes at a block boundary against processors that
// keep the old and the new setting throughout.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int changeAt = 48 * block;   // a quarter second in
    constexpr int total = changeAt + 4800;

    struct Setting
    {
        const char* id;
        float value;
    };

    juce::AudioBuffer<float> render (std::initializer_list<Setting> settings, Setting change = { nullptr, 0.0f })
    {
        static const auto input = makePluckedSignal (2, total, rate, 0.6f);
        PipelineHarness harness;

        for (const auto& s : settings)
            harness.set (s.id, s.value);

        harness.prepare (rate, block);
        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < total; start += block)
        {
            if (start == changeAt && change.id != nullptr)
                harness.set (change.id, change.value);

            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, std::min (block, total - start));
            harness.process (part);
        }

        return output;
    }

    // Where a linear ramp of the given steps stands at sample k after the change.
    float rampAt (int k, int steps)
    {
        return std::min (1.0f, (float) (k + 1) / (float) steps);
    }

    using namespace ParameterIds;
}

TEST (RampLength, BypassCrossfadesToTheDryPathOverTwentyMilliseconds)
{
    const auto processed = render ({ { autogain, 0.0f } });
    const auto dry = render ({ { autogain, 0.0f }, { mix, 0.0f } });
    const auto switching = render ({ { autogain, 0.0f } }, { bypass, 1.0f });

    for (int k = 0; k < 2000; ++k)
    {
        const auto b = rampAt (k, 960);
        const auto i = changeAt + k;

        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (switching.getSample (c, i),
                         processed.getSample (c, i) + b * (dry.getSample (c, i) - processed.getSample (c, i)), 1.0e-5f)
                << "sample " << k << " after the switch";
    }
}

TEST (RampLength, VolumeAndMixGlideOverThirtyMilliseconds)
{
    const auto loud = render ({ { autogain, 0.0f } });
    const auto dry = render ({ { autogain, 0.0f }, { mix, 0.0f } });
    const auto quieter = render ({ { autogain, 0.0f } }, { volume, -12.0f });
    const auto mixedOut = render ({ { autogain, 0.0f } }, { mix, 0.0f });
    const auto gain = std::pow (10.0f, -12.0f / 20.0f);

    // The ramps add a float step per sample, so they drift by a few parts
    // in 1e5 on the way; a ramp of the wrong length is off by tenths.

    for (int k = 0; k < 3000; ++k)
    {
        const auto r = rampAt (k, 1440);
        const auto i = changeAt + k;

        for (int c = 0; c < 2; ++c)
        {
            const auto expected = loud.getSample (c, i) * (1.0f + r * (gain - 1.0f));
            ASSERT_NEAR (quieter.getSample (c, i), expected, 1.0e-4f * (1.0f + std::abs (expected)))
                << "volume, sample " << k << " after the change";
            const auto blend = (1.0f - r) * loud.getSample (c, i) + r * dry.getSample (c, i);
            ASSERT_NEAR (mixedOut.getSample (c, i), blend, 1.0e-4f * (1.0f + std::abs (blend)))
                << "mix, sample " << k << " after the change";
        }
    }
}

TEST (RampLength, ToneGlidesOverTwentyMilliseconds)
{
    // The tone filters run the same whatever the weights, so once the glide
    // has arrived the output is the new setting's, bit for bit (the output EQ
    // is off: its history would remember the glide in the last bits).
    const auto outEqOn = juce::String (outputEqPrefix) + eqOn;
    const auto settled = render ({ { autogain, 0.0f }, { outEqOn.toRawUTF8(), 0.0f }, { tone, 1.0f } });
    const auto gliding = render ({ { autogain, 0.0f }, { outEqOn.toRawUTF8(), 0.0f } }, { tone, 1.0f });

    EXPECT_NE (gliding.getSample (0, changeAt + 958), settled.getSample (0, changeAt + 958));

    for (int k = 959; k < 4800; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (gliding.getSample (c, changeAt + k), settled.getSample (c, changeAt + k)) << "sample " << k;
}

TEST (RampLength, AutoGainBlendsOutOverFiftyMilliseconds)
{
    // At mix 0.5 the auto gain blends in the mix compensation A and the
    // makeup gain; switched off, A falls linearly to 1 and the makeup gain
    // to 1 in dB over the same 50 ms. Against a processor that never had
    // auto gain, the output still differs in the last samples of the fade
    // and is the same from its end on.
    const auto never = render ({ { autogain, 0.0f }, { mix, 0.5f } });
    const auto switching = render ({ { mix, 0.5f } }, { autogain, 0.0f });
    const auto peak = never.getMagnitude (changeAt, 4800);

    float lateInTheFade = 0.0f;

    for (int k = 2300; k < 2400; ++k)
        lateInTheFade = std::max (lateInTheFade, std::abs (switching.getSample (0, changeAt + k) - never.getSample (0, changeAt + k)));

    EXPECT_GT (lateInTheFade, 1.0e-4f * peak) << "still fading";

    for (int k = 2400; k < 4800; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (switching.getSample (c, changeAt + k), never.getSample (c, changeAt + k), 1.0e-6f * std::max (1.0f, peak))
                << "sample " << k;
}
