#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Anything that is not a plausible sample (NaN, infinity, or louder than
// +36 dBFS) becomes silence before any stage or meter sees it. Written so
// that NaN fails the comparison.
inline void sanitiseBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float largestPlausible = 64.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = std::abs (data[i]) <= largestPlausible ? data[i] : 0.0f;
    }
}
