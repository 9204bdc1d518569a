#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The one-pole low-pass used throughout the chain: the state moves from the
// input back towards its previous value by the coefficient. Coefficients are
// designed in double and stored as float, so every stage that shares a corner
// also shares the exact same coefficient.
namespace OnePole
{
    inline float coefficientForFrequency (double frequency, double sampleRate) noexcept
    {
        return (float) std::exp (-juce::MathConstants<double>::twoPi * frequency / sampleRate);
    }

    inline float coefficientForTime (double seconds, double sampleRate) noexcept
    {
        return (float) std::exp (-1.0 / (sampleRate * seconds));
    }

    inline float process (float& state, float input, float coefficient) noexcept
    {
        state = input + (state - input) * coefficient;
        return state;
    }
}
