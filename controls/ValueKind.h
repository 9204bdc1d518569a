#pragma once

#include <juce_core/juce_core.h>

// How a knob's value box reads typed text.
enum class ValueKind
{
    percent,
    decibel,
    threshold,
    frequency,
    release,
    floor
};

// Reads typed text as a value in the parameter's real units. Returns false and
// leaves `result` alone when the text is not a number of that kind.
bool parseValueText (const juce::String& text, ValueKind kind, double& result);
