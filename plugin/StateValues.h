#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Makes the values of a state tree usable before it is installed or saved:
// a parameter value that is not a finite number (NaN, Inf, "", "abc") takes
// the parameter's default, one outside the parameter's range the nearer end.
// Everything else in the tree, known or not, stays exactly as it was.
namespace StateValues
{
    // The number a property holds: a plain decimal text or a numeric var;
    // nothing when it is not a finite number.
    std::optional<double> finiteNumber (const juce::var& value);

    void makeValid (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);
}
