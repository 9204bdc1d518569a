#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's own state blob, as its processor writes it, read from and
// written to a hosted instance. A VST3 host keeps it base64-encoded inside
// JUCE's "VST3PluginState" wrapper, followed by the client's private trailer;
// an LV2 host inside its state text (see Lv2StateText), where the lv2:enabled
// port, not the blob, decides the bypass.
namespace PluginState
{
    // The plug-in's bypass parameter, which an LV2 host drives through lv2:enabled.
    constexpr const char* bypassId = "bypass";

    bool isVst3 (juce::AudioPluginInstance&);
    bool isLv2 (juce::AudioPluginInstance&);

    // What the host keeps: for a VST3 the plug-in's blob, for an LV2 the host's state text.
    juce::MemoryBlock get (juce::AudioPluginInstance&);

    // Hands that back to the plug-in as a host restoring a project would.
    void set (juce::AudioPluginInstance&, const juce::MemoryBlock& hostData);

    // The plug-in's own blob, in either format (for an LV2 with its bypass
    // as lv2:enabled has it); empty when none can be found.
    juce::MemoryBlock pluginBlob (juce::AudioPluginInstance&);

    // Hands the plug-in's own blob to it, in either format.
    void setPluginBlob (juce::AudioPluginInstance&, const juce::MemoryBlock& blob);

    // True when the blob is one this plug-in writes (its XML root is PARAMS).
    bool isPluginBlob (const juce::MemoryBlock& blob);

    // A state file's contents as the plug-in's blob: the blob itself (as
    // --save-state writes it, for either format) or, for an LV2 instance, an
    // LV2 host's state text of this plug-in. False and the reason otherwise.
    bool fromFile (juce::AudioPluginInstance&, const juce::MemoryBlock& contents, juce::MemoryBlock& blob,
                   juce::String& errorMessage);

    // The PARAM id → value map of a blob (values in real units).
    juce::StringPairArray parameterValues (const juce::MemoryBlock& blob);
}
