#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The Turtle text in which JUCE's LV2 host keeps an instance's state: the
// plug-in's own blob as a string property (in JUCE's base64 form) and the
// values of the control ports, among them lv2:enabled, which JUCE's LV2
// wrapper writes into the plug-in's bypass parameter before every block.
// Read and edited here by hand, so that a damaged text is caught before lilv
// parses it.
namespace Lv2StateText
{
    // The plug-in's blob, or false and why not.
    bool findBlob (const juce::String& text, juce::MemoryBlock& blob, juce::String& errorMessage);

    // The lv2:enabled port's value, when the text holds one.
    std::optional<double> enabledValue (const juce::String& text);

    // The object of lv2:appliesTo (the plug-in's URI), or empty.
    juce::String appliesTo (const juce::String& text);

    // The same text with another blob and, when the port is there, another enabled value.
    juce::String withBlob (const juce::String& text, const juce::MemoryBlock& blob);
    juce::String withEnabled (const juce::String& text, bool enabled);
}
