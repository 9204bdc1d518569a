#pragma once

#include <juce_core/juce_core.h>

// The mid band's Q knob runs from the narrowest band (Q 4) at the bottom to the
// widest (Q 0.4) at the top, with Q 0.8 in the middle: 5 times narrower below
// the middle, 2 times wider above it.
inline float qFromNormalised (float p)
{
    if (p <= 0.5f)
        return 0.8f * std::pow (5.0f, 1.0f - 2.0f * p);

    return 0.8f * std::pow (0.5f, 2.0f * p - 1.0f);
}

inline float normalisedFromQ (float q)
{
    q = juce::jlimit (0.4f, 4.0f, q);

    if (q >= 0.8f)
        return 0.5f - 0.5f * std::log (q / 0.8f) / std::log (5.0f);

    return 0.5f + 0.5f * std::log (q / 0.8f) / std::log (0.5f);
}

inline juce::NormalisableRange<float> makeQRange()
{
    return { 0.4f, 4.0f,
             [] (float, float, float p) { return qFromNormalised (p); },
             [] (float, float, float q) { return normalisedFromQ (q); } };
}
