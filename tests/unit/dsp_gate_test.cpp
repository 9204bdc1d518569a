#include "dsp/gate/NoiseGate.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int holdSamples = 2880;     // 60 ms at 48 kHz
    constexpr int attackSamples = 48;     // 1 ms

    // Evaluated at run time, as the gate does, so that a threshold and a
    // level computed from the same dB value are the same float.
    float decibels (float dB)
    {
        volatile float exponent = dB / 20.0f;
        return std::pow (10.0f, (float) exponent);
    }

    struct Settings
    {
        float threshold = -40.0f;
        float release = 120.0f;
        float floor = -60.0f;
    };

    NoiseGate preparedGate (Settings settings)
    {
        NoiseGate gate;
        gate.prepare (rate, settings.threshold, settings.release, settings.floor);
        return gate;
    }

    std::vector<float> run (NoiseGate& gate, int numSamples, const std::function<float (int)>& level)
    {
        std::vector<float> gains ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            gains[(size_t) i] = gate.processSample (level (i));

        return gains;
    }

    std::vector<float> run (NoiseGate& gate, int numSamples, float level)
    {
        return run (gate, numSamples, [level] (int) { return level; });
    }
}

// Where the gate settles for a steady level, from the state prepare leaves.
TEST (NoiseGate, SettlesAsTheStateMachineSays)
{
    struct Case
    {
        const char* name;
        Settings settings;
        float level;
        float expectedGain;
        bool expectedOpen;
    };

    const Case cases[] = {
        { "off passes silence at unity", { -96.0f, 120.0f, -60.0f }, 0.0f, 1.0f, true },
        { "forced closed shuts full scale", { 0.0f, 120.0f, -60.0f }, 1.0f, 0.0f, false },
        { "forced closed settles at the floor", { 0.0f, 120.0f, -20.0f }, 1.0f, 0.1f, false },
        { "closed below the threshold", { -40.0f, 120.0f, -60.0f }, decibels (-41.0f), 0.0f, false },
        { "a level equal to the threshold opens", { -40.0f, 120.0f, -60.0f }, decibels (-40.0f), 1.0f, true },
        { "open above the threshold", { -40.0f, 120.0f, -20.0f }, 0.5f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        auto gate = preparedGate (c.settings);
        const auto gains = run (gate, 48000, c.level);
        EXPECT_NEAR (gains.back(), c.expectedGain, 1.0e-6f) << c.name;
        EXPECT_EQ (gate.isOpen(), c.expectedOpen) << c.name;
    }
}

TEST (NoiseGate, OffGivesUnityFromTheFirstSample)
{
    auto gate = preparedGate ({ -96.0f, 120.0f, -60.0f });

    for (auto gain : run (gate, 1000, 0.0f))
        ASSERT_EQ (gain, 1.0f);
}

TEST (NoiseGate, ClosedGateOpensLinearlyInOneMillisecond)
{
    auto gate = preparedGate ({});
    const auto gains = run (gate, 100, 0.5f);

    EXPECT_NEAR (gains[0], 1.0f / attackSamples, 1.0e-6f);
    EXPECT_NEAR (gains[23], 24.0f / attackSamples, 1.0e-5f);
    EXPECT_LT (gains[attackSamples - 2], 1.0f);
    EXPECT_EQ (gains[attackSamples], 1.0f);
    EXPECT_EQ (gains.back(), 1.0f);
}

TEST (NoiseGate, HoldsSixtyMillisecondsThenReleasesToExactlyZero)
{
    auto gate = preparedGate ({ -40.0f, 120.0f, -60.0f });
    run (gate, 1000, 0.5f);

    // Below the close threshold (-46 dB): the hold runs out after exactly
    // 60 ms, then the gain falls 60 dB in the 120 ms release.
    const auto gains = run (gate, holdSamples + 20000, decibels (-47.0f));
    EXPECT_EQ (gains[holdSamples - 2], 1.0f);
    EXPECT_TRUE (gains[holdSamples - 1] < 1.0f);

    const auto releaseSamples = 5760;
    EXPECT_NEAR (gains[(size_t) (holdSamples - 1 + releaseSamples)], 0.001f, 0.00002f);

    size_t firstZero = 0;

    while (gains[firstZero] > 0.0f)
        ++firstZero;

    EXPECT_LT (gains[firstZero - 1], 0.0000102f);
    EXPECT_GE (gains[firstZero - 1], 0.00001f);

    for (auto i = firstZero; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 0.0f);
}

TEST (NoiseGate, HysteresisKeepsAQuieterSineOpen)
{
    // Threshold -40 dB, close threshold -46 dB: peaks at -45 dB re-arm the
    // hold every cycle, peaks at -47 dB do not.
    const auto sine = [] (float peakDb)
    {
        return [peak = decibels (peakDb)] (int i)
        {
            return std::abs (peak * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
        };
    };

    auto kept = preparedGate ({});
    run (kept, 100, 0.5f);
    const auto keptGains = run (kept, 48000, sine (-45.0f));
    EXPECT_TRUE (kept.isOpen());
    EXPECT_EQ (keptGains.back(), 1.0f);

    auto lost = preparedGate ({});
    run (lost, 100, 0.5f);
    const auto lostGains = run (lost, 48000, sine (-47.0f));
    EXPECT_FALSE (lost.isOpen());
    EXPECT_EQ (lostGains.back(), 0.0f);
}

TEST (NoiseGate, FloorHoldsTheClosedGateAndGlides)
{
    auto gate = preparedGate ({ -40.0f, 120.0f, -20.0f });
    EXPECT_NEAR (run (gate, 10, 0.0f).back(), 0.1f, 1.0e-7f);

    // Opening moves the output linearly from the floor to unity.
    const auto opening = run (gate, attackSamples + 1, 0.5f);
    EXPECT_NEAR (opening[23], 0.1f + 0.9f * 24.0f / attackSamples, 1.0e-5f);
    EXPECT_EQ (opening.back(), 1.0f);

    // Back to closed, then the floor moves to -6 dB with a 20 ms time
    // constant (960 samples).
    run (gate, 48000, 0.0f);
    gate.update (-40.0f, 120.0f, -6.0f);
    const auto glide = run (gate, 48000, 0.0f);
    const auto from = 0.1f, to = decibels (-6.0f);
    EXPECT_NEAR (glide[959], to + (from - to) * std::exp (-1.0f), 0.001f);
    // In float the glide's last steps round away to nothing about 3e-5 short
    // of a target near 0.5 (0.0005 dB), before the 1e-6 snap can catch it.
    EXPECT_NEAR (glide.back(), to, 1.0e-4f);

    // Towards the silent floor the snap does land: exactly 0.
    gate.update (-40.0f, 120.0f, -60.0f);
    EXPECT_EQ (run (gate, 48000, 0.0f).back(), 0.0f);
}

TEST (NoiseGate, ReleaseChangeContinuesFromThePresentGain)
{
    auto gate = preparedGate ({ -40.0f, 120.0f, -60.0f });
    run (gate, 100, 0.5f);
    run (gate, holdSamples + 1000, 0.0f);
    const auto before = gate.getGain();
    ASSERT_GT (before, 0.0f);
    ASSERT_LT (before, 1.0f);

    // 1000 ms: each sample now falls by 10^(-3 / 48000).
    gate.update (-40.0f, 1000.0f, -60.0f);
    const auto after = run (gate, 1, 0.0f).front();
    EXPECT_NEAR (after, before * (float) std::pow (10.0, -3.0 / 48000.0), 1.0e-9f);
}
