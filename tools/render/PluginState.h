#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's own state blob, as its processor writes it, read from and
// written to a hosted instance. A VST3 host keeps it base64-encoded inside
// JUCE's "VST3PluginState" wrapper, followed by the client's private trailer.
namespace PluginState
{
    bool isVst3 (juce::AudioPluginInstance&);

    // The plug-in's blob; empty when the format keeps its state otherwise.
    juce::MemoryBlock get (juce::AudioPluginInstance&);

    // Hands a blob to the plug-in as a host restoring a project would.
    void set (juce::AudioPluginInstance&, const juce::MemoryBlock& blob);

    // The PARAM id → value map of a blob (values in real units).
    juce::StringPairArray parameterValues (const juce::MemoryBlock& blob);
}
