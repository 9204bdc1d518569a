/*
 * Checks the last gain stage against values worked out by hand, one sample at a time. Each row
 * gets a new OutputStage, so nothing carries over: mixCompensation turns the row's energies into a
 * gain, beginSample takes it with the other gains, and processChannel then blends dry and wet. The
 * second test looks at the compensation alone.
 */
#include "dsp/output/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Slow energies for a wet signal as loud as the dry one with correlation r.
    struct Energies { double dry, wet, cross; };
    // Correlation is the cross energy over the root of the product of the other two. With both at
    // 0.2 that root is 0.2, which gives cross = 0.2 r.
    constexpr Energies correlated (double r) { return { 0.2, 0.2, 0.2 * r }; }

    struct Case
    {
        const char* name;
        OutputStage::SampleGains gains;
        bool calibrated;
        Energies energies;
        float dry, wet;
        float expected;
        bool exact = false;
    };

    // beginSample must come before processChannel, which gets no gains of its own. The energies
    // belong to the row and are not derived from its dry and wet samples, so the two can be chosen
    // freely.
    float run (const Case& c)
    {
        OutputStage stage;
        stage.beginSample (c.gains, OutputStage::mixCompensation (c.calibrated, c.gains.mix, c.gains.volume,
                                                                  c.energies.dry, c.energies.wet, c.energies.cross));
        return stage.processChannel (c.dry, c.wet);
    }

    // The defaults are neutral, with the gate open, no bypass and auto gain fully in, so a row
    // spells out just what it tests.
    OutputStage::SampleGains gains (float mix, float volume = 1.0f, float makeup = 1.0f, float gate = 1.0f,
                                    float bypass = 0.0f, float autoGain = 1.0f, float modeFade = 1.0f)
    {
        OutputStage::SampleGains g;
        g.mix = mix;
        g.volume = volume;
        g.makeupGain = makeup;
        g.gateGain = gate;
        g.bypass = bypass;
        g.autoGainFade = autoGain;
        g.modeFade = modeFade;
        return g;
    }
}

TEST (OutputStage, MixesVolumeAutoGainGateAndBypassInOrder)
{
    // At mix 0.5 and r = 0 the blend has power 0.25 + 0.25 = 0.5 where 1 is wanted, hence a gain
    // of sqrt (2). Samples 0.2 and 0.4 blend to 0.3 and come out near 0.424.
    const auto sqrt2 = std::sqrt (2.0f);
    const Case cases[] {
        // mix 1: wet times v, K, the mode fade and the gate; no compensation.
        { "mix 1", gains (1.0f, 2.0f, 0.5f, 0.8f, 0.0f, 1.0f, 0.5f), true, correlated (0.0), 0.3f, 0.4f, 0.4f * 2.0f * 0.5f * 0.5f * 0.8f },
        // mix 0: the dry signal times the gate, whatever volume and auto gain.
        { "mix 0", gains (0.0f, 4.0f, 3.0f, 0.5f), true, correlated (0.0), 0.3f, 0.9f, 0.15f },
        { "mix 0.5, r = 1", gains (0.5f), true, correlated (1.0), 0.2f, 0.2f, 0.2f },
        { "mix 0.5, r = 0", gains (0.5f), true, correlated (0.0), 0.2f, 0.4f, 0.3f * sqrt2 },
        { "mix 0.5, r = -1", gains (0.5f), true, correlated (-1.0), 0.2f, -0.2f, 0.0f },
        { "mix 0.5, r = -1, limited to 2", gains (0.5f), true, correlated (-1.0), 0.2f, 0.0f, 0.2f },
        { "mix 0.5, r beyond 1 is limited", gains (0.5f), true, { 0.2, 0.2, 0.5 }, 0.2f, 0.2f, 0.2f },
        { "mix 0.5, not calibrated", gains (0.5f), false, correlated (0.0), 0.2f, 0.4f, 0.3f },
        { "mix 0.5, auto gain off", gains (0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f), true, correlated (0.0), 0.2f, 0.4f, 0.3f },
        { "mix 0.5, auto gain half in", gains (0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f), true, correlated (0.0), 0.2f, 0.4f, 0.3f * (1.0f + 0.5f * (sqrt2 - 1.0f)) },
        { "gate closed, mix 0.5", gains (0.5f, 1.0f, 1.0f, 0.0f), true, correlated (0.3), 0.5f, 0.7f, 0.0f },
        { "gate closed, bypassed", gains (0.5f, 1.0f, 1.0f, 0.0f, 1.0f), true, correlated (0.3), 0.5f, 0.7f, 0.5f },
        { "half bypassed", gains (1.0f, 1.0f, 1.0f, 1.0f, 0.5f), true, correlated (0.0), 0.2f, 0.6f, 0.4f },
        // Fully bypassed, a tiny dry sample survives next to a loud wet one.
        { "bypassed, exact", gains (1.0f, 1.0f, 1.0f, 1.0f, 1.0f), true, correlated (0.0), 1.0e-8f, 3.0f, 1.0e-8f, true },
        { "no clipping", gains (1.0f), true, correlated (0.0), 0.0f, 3.0f, 3.0f, true },
    };

    for (const auto& c : cases)
    {
        const auto out = run (c);

        // The exact rows rule out a shortcut: wet + bypass * (dry - wet) in float gives 3 + (1e-8
        // - 3) = 0 and loses the dry sample.
        if (c.exact)
            EXPECT_EQ (out, c.expected) << c.name;
        else
            EXPECT_NEAR (out, c.expected, 1.0e-6f) << c.name;
    }
}

TEST (OutputStage, MixCompensationFollowsTheBlendedPower)
{
    struct Row { float mix, volume; double r; float expected; };
    // The gain is sqrt (target / power), with power (1 - m)^2 + (m v)^2 + 2 m (1 - m) v r and
    // target (1 - m) + m v^2. At mix 0 or 1 one signal is left, both sums agree and the gain is 1.
    const Row rows[] {
        { 0.5f, 1.0f, 1.0, 1.0f },
        { 0.5f, 1.0f, 0.0, std::sqrt (2.0f) },
        { 0.5f, 1.0f, -1.0, 2.0f },            // power 0, raised to 1e-9, then limited
        { 0.0f, 1.0f, 0.0, 1.0f },
        { 1.0f, 1.0f, 0.0, 1.0f },
        // v = 2, r = 0: power 0.25 + 1 = 1.25, target 0.5 + 2 = 2.5.
        { 0.5f, 2.0f, 0.0, std::sqrt (2.0f) },
        // m = 0.25, r = 0.5: power 0.5625 + 0.0625 + 0.1875, target 1.
        { 0.25f, 1.0f, 0.5, (float) std::sqrt (1.0 / 0.8125) },
    };

    for (const auto& row : rows)
    {
        const auto e = correlated (row.r);
        EXPECT_NEAR (OutputStage::mixCompensation (true, row.mix, row.volume, e.dry, e.wet, e.cross), row.expected, 1.0e-6f)
            << "mix " << row.mix << ", volume " << row.volume << ", r " << row.r;
    }

    // With no energy r would be 0 / 0; taking it as 0 gives the same gain as the uncorrelated row.
    EXPECT_EQ (OutputStage::mixCompensation (true, 0.5f, 1.0f, 0.0, 0.0, 0.0), std::sqrt (2.0f)) << "silence counts as uncorrelated";
}
