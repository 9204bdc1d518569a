/*
 * Checks the tone stage by driving it directly and reading its public weights and filter states.
 * Each test starts from a freshly prepared instance, sets the tone and then feeds samples where
 * filter state matters. Together they cover the weight curve, the response to DC, a gliding
 * control and the separation of channels.
 */
#include "dsp/common/ParameterRamp.h"
#include "dsp/tone/ToneControl.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;

    ToneControl preparedTone()
    {
        ToneControl tone;
        tone.prepare (rate);
        tone.beginSubBlock();
        return tone;
    }
}

TEST (ToneControl, WeightsFollowTheQuarterCircle)
{
    struct Case
    {
        float tone, low, high;
    };

    // Divided by their end values 0.75 and 3, the two weights have squares that sum to one: at
    // 0.5, 0.8085 and 0.5885 give 0.654 + 0.346.
    const Case cases[] = {
        { 0.0f, 0.75f, 0.0f },
        { 0.25f, 0.7263f, 0.7480f },
        { 0.5f, 0.6064f, 1.7654f },
        { 0.75f, 0.3571f, 2.6380f },
        { 1.0f, 0.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        auto tone = preparedTone();
        tone.setTone (c.tone);
        EXPECT_NEAR (tone.toneLowWeight, c.low, 0.0001f) << c.tone;
        EXPECT_NEAR (tone.toneHighWeight, c.high, 0.0001f) << c.tone;
    }
}

TEST (ToneControl, DarkEndPassesDcAtThreeQuartersAndBrightEndBlocksIt)
{
    for (const auto& [setting, expected] : { std::pair { 0.0f, 0.75f }, std::pair { 1.0f, 0.0f } })
    {
        auto tone = preparedTone();
        tone.setTone (setting);
        float out = 0.0f;

        // One second of constant input lets the filters settle, so only the last output is
        // compared.
        for (int i = 0; i < 48000; ++i)
            out = tone.processSample (0, 1.0f);

        EXPECT_NEAR (out, expected, 1.0e-6f) << setting;
    }
}

TEST (ToneControl, RampOfTwentyMillisecondsMovesTheWeightsEverySample)
{
    constexpr int steps = 960;   // floor (48000 x 0.02)

    auto tone = preparedTone();
    ParameterRamp ramp;
    snapRamp (ramp, rate, 0.02, 0.0f);
    ramp.setTargetValue (1.0f);

    float previousHigh = 0.0f;

    for (int i = 0; i < steps; ++i)
    {
        tone.setTone (ramp.getNextValue());
        // Strictly greater, so even the first ramp step must lift the weight above 0.
        ASSERT_GT (tone.toneHighWeight, previousHigh) << i;
        previousHigh = tone.toneHighWeight;
    }

    EXPECT_EQ (tone.toneHighWeight, 3.0f);
    // One step past the 960 must hold the end value, not overshoot.
    tone.setTone (ramp.getNextValue());
    EXPECT_EQ (tone.toneHighWeight, 3.0f);
}

TEST (ToneControl, ChannelsKeepTheirOwnState)
{
    auto tone = preparedTone();
    tone.setTone (0.5f);

    // Only channel 0 is fed, so channel 1 must stay exactly 0.
    for (int i = 0; i < 100; ++i)
        tone.processSample (0, 0.5f);

    EXPECT_GT (tone.toneLowState[0], 0.0f);
    EXPECT_EQ (tone.toneLowState[1], 0.0f);
    EXPECT_EQ (tone.toneHighState[1], 0.0f);
}
