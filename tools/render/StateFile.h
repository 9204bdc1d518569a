#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A --state file read and handed to the plug-in, with a refusal where the
// plug-in would refuse or ignore it: a file larger than any state of this
// plug-in is not read at all, and a state the plug-in does not take (it
// keeps what it had) ends the run instead of rendering with other settings.
namespace StateFile
{
    // Reads at most what a state file of this plug-in can hold.
    bool read (const juce::File& file, juce::MemoryBlock& contents, juce::String& errorMessage);

    // Hands the plug-in's own blob to it and checks that it took it.
    bool restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob, juce::String& errorMessage);
}
