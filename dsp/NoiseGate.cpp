/*
 * Turns a detector level into a gate gain, one sample at a time. The level opens or closes the
 * gate, the gain moves towards that state, and the result is blended with a gliding floor. prepare
 * must come first because the time constants depend on the rate; it jumps straight to the floor,
 * while update only moves the target.
 */
#include "dsp/NoiseGate.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // The same limits the parameter texts use for "Off", "0 dB (closed)" and
    // the silent floor, so the words and the behaviour agree.
    constexpr float offBelowDb = -95.99f;
    constexpr float closedAboveDb = -0.01f;
    constexpr float silentFloorDb = -59.99f;

    constexpr float silentGain = 0.00001f;      // -100 dB
    constexpr float floorSnapDistance = 0.000001f;
}

void NoiseGate::prepare (double newSampleRate, float thresholdDb, float releaseMs, float floorDb) noexcept
{
    sampleRate = newSampleRate;
    // A linear rise from 0 to 1 in 1 ms, or 48 steps at 48 kHz.
    attackStep = (float) (1.0 / (sampleRate * 0.001));
    holdSamples = (int) (sampleRate * 0.06);
    floorCoefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.02)));

    // No real release time is negative, so this forces the coefficient to be recomputed for the
    // new rate even when the setting is unchanged.
    cachedRelease = -1.0f;

    if (! juce::exactlyEqual (releaseMs, cachedRelease))
        setRelease (releaseMs);

    setThreshold (thresholdDb);

    floorTarget = floorTargetFor (floorDb);
    floorGain = floorTarget;

    open = gateOff;
    gain = gateOff ? 1.0f : 0.0f;
    holdCounter = 0;
}

void NoiseGate::update (float thresholdDb, float releaseMs, float floorDb) noexcept
{
    setThreshold (thresholdDb);

    // Written so that a NaN counts as a change.
    if (! juce::exactlyEqual (releaseMs, cachedRelease))
        setRelease (releaseMs);

    floorTarget = floorTargetFor (floorDb);
}

float NoiseGate::processSample (float level) noexcept
{
    if (gateOff)
    {
        open = true;
        // Keeps a full hold ready, so a gate that leaves the off state does not start closing at
        // once.
        holdCounter = holdSamples;
    }
    else if (gateClosed)
    {
        open = false;
    }
    else
    {
        // A gate that opens at -40 dB stays open down to about -46 dB, so a level hovering near
        // the threshold does not make it chatter.
        const auto threshold = open ? closeThreshold : openThreshold;

        if (level >= threshold)
        {
            open = true;
            holdCounter = holdSamples;
        }
        else if (open)
        {
            if (--holdCounter <= 0)
                open = false;
        }
    }

    if (open)
    {
        gain = std::min (gain + attackStep, 1.0f);
    }
    else
    {
        gain *= releaseCoefficient;

        // Multiplication alone would only creep towards 0, so the tail is cut at the silent gain.
        if (gain < silentGain)
            gain = 0.0f;
    }

    if (! juce::exactlyEqual (floorGain, floorTarget))
    {
        floorGain += (floorTarget - floorGain) * floorCoefficient;

        if (std::abs (floorTarget - floorGain) < floorSnapDistance)
            floorGain = floorTarget;
    }

    if (juce::exactlyEqual (floorGain, 0.0f) || gain >= 1.0f)
        return gain;

    // A floor of 0.1 and a gain of 0.5 give 0.55.
    return floorGain + (1.0f - floorGain) * gain;
}

void NoiseGate::setThreshold (float thresholdDb) noexcept
{
    gateOff = thresholdDb <= offBelowDb;
    gateClosed = thresholdDb >= closedAboveDb;
    openThreshold = std::pow (10.0f, thresholdDb / 20.0f);
    closeThreshold = openThreshold * (float) std::pow (10.0, -0.3);   // 6 dB of hysteresis
}

void NoiseGate::setRelease (float releaseMs) noexcept
{
    // For 100 ms at 48 kHz the factor is about 0.99856 per sample, which reaches -60 dB after 4800
    // samples.
    cachedRelease = releaseMs;
    // The gain falls by 60 dB over the release time.
    releaseCoefficient = (float) std::pow (10.0, -60.0 / ((double) releaseMs / 1000.0 * 20.0 * sampleRate));
}

float NoiseGate::floorTargetFor (float floorDb) noexcept
{
    return floorDb <= silentFloorDb ? 0.0f : std::pow (10.0f, floorDb / 20.0f);
}
