/*
 * Declares the text converters in pairs, one for each direction, in the form the parameter layout
 * hands to JUCE. A change to one function of a pair has to be matched in the other, or a shown
 * value no longer reads back as itself.
 */
#pragma once

#include <juce_core/juce_core.h>

// The value-to-text and text-to-value rules of the float parameters. Each
// value-to-text function ignores the maximum length JUCE passes.
namespace ParameterText
{
    // Takes a fraction and writes no percent sign.
    juce::String percentToText (float value, int maximumLength = 0);
    float percentFromText (const juce::String& text);

    juce::String decibelToText (float value, int maximumLength = 0);
    float decibelFromText (const juce::String& text);

    juce::String frequencyToText (float value, int maximumLength = 0);
    float frequencyFromText (const juce::String& text);

    juce::String thresholdToText (float value, int maximumLength = 0);
    float thresholdFromText (const juce::String& text);

    juce::String qToText (float value, int maximumLength = 0);
    float qFromText (const juce::String& text);

    // The value is in milliseconds in both directions.
    juce::String releaseToText (float value, int maximumLength = 0);
    float releaseFromText (const juce::String& text);

    juce::String floorToText (float value, int maximumLength = 0);
    float floorFromText (const juce::String& text);
}
