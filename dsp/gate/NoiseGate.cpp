#include "dsp/gate/NoiseGate.h"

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
    attackStep = (float) (1.0 / (sampleRate * 0.001));
    holdSamples = (int) (sampleRate * 0.06);
    floorCoefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.02)));

    cachedRelease = -1.0f;

    if (! juce::exactlyEqual (releaseMs, cachedRelease))
        setRelease (releaseMs);

    setThreshold (thresholdDb);

    cachedFloor = floorDb;
    floorTarget = floorTargetFor (floorDb);
    floorGain = floorTarget;

    open = gateOff;
    gain = gateOff ? 1.0f : 0.0f;
    holdCounter = 0;
}

void NoiseGate::update (float thresholdDb, float releaseMs, float floorDb) noexcept
{
    // Each law is evaluated only when its knob moved; written so that a NaN
    // counts as a change.
    if (! juce::exactlyEqual (thresholdDb, cachedThreshold))
        setThreshold (thresholdDb);

    if (! juce::exactlyEqual (releaseMs, cachedRelease))
        setRelease (releaseMs);

    if (! juce::exactlyEqual (floorDb, cachedFloor))
    {
        cachedFloor = floorDb;
        floorTarget = floorTargetFor (floorDb);
    }
}

// The settings of one sub-block and the state that moves per sample, as
// locals of the loop that steps them.
struct NoiseGate::Law
{
    float openThreshold, closeThreshold, attackStep, releaseCoefficient, floorTarget, floorCoefficient;
    int holdSamples;
    bool gateOff, gateClosed;
};

struct NoiseGate::State
{
    float gain, floorGain;
    int holdCounter;
    bool open;
};

namespace
{
    template <typename Law, typename State>
    inline float stepGate (const Law& law, State& s, float level) noexcept
    {
        if (law.gateOff)
        {
            s.open = true;
            s.holdCounter = law.holdSamples;
        }
        else if (law.gateClosed)
        {
            s.open = false;
        }
        else
        {
            const auto threshold = s.open ? law.closeThreshold : law.openThreshold;

            if (level >= threshold)
            {
                s.open = true;
                s.holdCounter = law.holdSamples;
            }
            else if (s.open)
            {
                if (--s.holdCounter <= 0)
                    s.open = false;
            }
        }

        if (s.open)
        {
            s.gain = std::min (s.gain + law.attackStep, 1.0f);
        }
        else
        {
            s.gain *= law.releaseCoefficient;

            if (s.gain < silentGain)
                s.gain = 0.0f;
        }

        if (! juce::exactlyEqual (s.floorGain, law.floorTarget))
        {
            s.floorGain += (law.floorTarget - s.floorGain) * law.floorCoefficient;

            if (std::abs (law.floorTarget - s.floorGain) < floorSnapDistance)
                s.floorGain = law.floorTarget;
        }

        if (juce::exactlyEqual (s.floorGain, 0.0f) || s.gain >= 1.0f)
            return s.gain;

        return s.floorGain + (1.0f - s.floorGain) * s.gain;
    }
}

NoiseGate::Law NoiseGate::law() const noexcept
{
    return { openThreshold, closeThreshold, attackStep, releaseCoefficient, floorTarget, floorCoefficient,
             holdSamples, gateOff, gateClosed };
}

NoiseGate::State NoiseGate::state() const noexcept
{
    return { gain, floorGain, holdCounter, open };
}

void NoiseGate::keep (const State& s) noexcept
{
    gain = s.gain;
    floorGain = s.floorGain;
    holdCounter = s.holdCounter;
    open = s.open;
}

float NoiseGate::processSample (float level) noexcept
{
    auto s = state();
    const auto out = stepGate (law(), s, level);
    keep (s);
    return out;
}

void NoiseGate::process (const float* const* channels, int numChannels, float* gains, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Off, fully open and the floor at rest: every sample gives the same
    // unity gain, whatever the level.
    if (gateOff && gain >= 1.0f && juce::exactlyEqual (floorGain, floorTarget))
    {
        open = true;
        holdCounter = holdSamples;
        std::fill (gains, gains + numSamples, gain);
        return;
    }

    // The levels first, in a pass the compiler vectorises; then the gate
    // turns each level into its gain in place.
    if (numChannels < 1)
        std::fill (gains, gains + numSamples, 0.0f);
    else
        for (int i = 0; i < numSamples; ++i)
            gains[i] = std::max (0.0f, std::abs (channels[0][i]));

    for (int c = 1; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            gains[i] = std::max (gains[i], std::abs (channels[c][i]));

    const auto settings = law();
    auto s = state();

    for (int i = 0; i < numSamples; ++i)
        gains[i] = stepGate (settings, s, gains[i]);

    keep (s);
}

void NoiseGate::setThreshold (float thresholdDb) noexcept
{
    gateOff = thresholdDb <= offBelowDb;
    gateClosed = thresholdDb >= closedAboveDb;
    cachedThreshold = thresholdDb;
    openThreshold = std::pow (10.0f, thresholdDb / 20.0f);
    closeThreshold = openThreshold * (float) std::pow (10.0, -0.3);   // 6 dB of hysteresis
}

void NoiseGate::setRelease (float releaseMs) noexcept
{
    cachedRelease = releaseMs;
    // The gain falls by 60 dB over the release time.
    releaseCoefficient = (float) std::pow (10.0, -60.0 / ((double) releaseMs / 1000.0 * 20.0 * sampleRate));
}

float NoiseGate::floorTargetFor (float floorDb) noexcept
{
    return floorDb <= silentFloorDb ? 0.0f : std::pow (10.0f, floorDb / 20.0f);
}
