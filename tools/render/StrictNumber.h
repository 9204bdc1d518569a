#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers on the command line: a decimal number with an optional sign, point
// and exponent ("0.85", "-12", "2.5e3", ".5"), finite, and nothing else.
namespace StrictNumber
{
    // The value when the whole text (white space around it aside) is such a number.
    std::optional<double> parse (const juce::String& text);

    // The length of the longest such number at the start of the text, or 0.
    int leadingLength (const juce::String& text);
}
