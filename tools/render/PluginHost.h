#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading a built bundle (.vst3 or .lv2) through JUCE's plug-in hosting, the
// way a host does, and reaching its parameters by the plug-in's string IDs.
namespace PluginHost
{
    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginFormatManager> formats;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    // An empty instance and a filled errorMessage when the bundle does not load.
    Loaded load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& errorMessage);

    // The host parameter that carries the plug-in's string ID, or nullptr.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& stringId);

    // The plug-in's string ID of a host parameter, or the host's own ID when unknown.
    juce::String stringIdOf (juce::AudioPluginInstance&, juce::AudioProcessorParameter&);

    // Applies ID=VALUE: a plain number is a value in the parameter's real units,
    // anything else a text the parameter itself parses.
    bool applySetting (juce::AudioPluginInstance&, const juce::String& id, const juce::String& value,
                       juce::String& errorMessage);

    // The value in real units of every parameter, by string ID, as the plug-in's state records them.
    juce::StringPairArray realValues (juce::AudioPluginInstance&);

    bool setChannelLayout (juce::AudioPluginInstance&, int numChannels);
}
