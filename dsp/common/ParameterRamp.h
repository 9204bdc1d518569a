#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// Linear ramps for the parameters the audio thread reads, plus the cheap
// mappings from raw parameter values to what the ramps carry.
using ParameterRamp = juce::LinearSmoothedValue<float>;

// floor (rate x seconds) steps, as LinearSmoothedValue::reset computes them,
// and no ramp running: processing starts at the present value.
inline void snapRamp (ParameterRamp& ramp, double rate, double seconds, float value) noexcept
{
    ramp.reset (rate, seconds);
    ramp.setCurrentAndTargetValue (value);
}

// The ramp's next numSamples values, as getNextValue() gives them one by
// one: stepped only while it moves, its target from there on.
inline void expandRamp (ParameterRamp& ramp, float* values, int numSamples) noexcept
{
    int i = 0;

    for (; i < numSamples && ramp.isSmoothing(); ++i)
        values[i] = ramp.getNextValue();

    std::fill (values + i, values + numSamples, ramp.getTargetValue());
}

// -100 dB and below count as silence.
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}

inline bool isSwitchOn (float rawValue) noexcept
{
    return rawValue > 0.5f;
}

inline float switchAmount (float rawValue) noexcept
{
    return isSwitchOn (rawValue) ? 1.0f : 0.0f;
}
