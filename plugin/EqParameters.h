#pragma once

#include "dsp/eq/EqSettings.h"
#include "plugin/ParameterGuard.h"

// The nine parameters of one three-band EQ, whose IDs start with the prefix
// ("in" or "out"), read as the EQ's settings.
class EqParameters
{
public:
    EqParameters() = default;

    // Message thread: looks the parameters up once.
    EqParameters (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);

    // Any thread: the present values, finite and in range.
    EqSettings load() const noexcept
    {
        return { lowGain.load(), lowFreq.load(), midGain.load(), midFreq.load(), highGain.load(),
                 highFreq.load(), level.load(), midQ.load(), on.load() };
    }

private:
    GuardedParameter lowGain, lowFreq, midGain, midFreq, highGain, highFreq, level, midQ, on;
};
