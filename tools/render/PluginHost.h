#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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

    // The host parameter that carries the plug-in's string ID, or nullptr. On
    // an LV2 instance, bypass is the host's bypass (the lv2:enabled port),
    // which JUCE's LV2 wrapper writes into the plug-in's own before every block.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& stringId);

    // The plug-in's string ID of a host parameter, or the host's own ID when unknown.
    juce::String stringIdOf (juce::AudioPluginInstance&, juce::AudioProcessorParameter&);

    // What a parameter takes, in its real units.
    struct Forms
    {
        double low = 0.0, high = 1.0;
        bool whole = false;            // a choice or switch: whole numbers only
        juce::StringArray words;       // choice or switch words, by value from low
        juce::StringArray units;       // units of the plug-in's own texts (VST3 only)
        juce::StringArray shownWords;  // texts without a number that the plug-in shows (VST3 only)
        juce::String example;          // one text the plug-in shows
    };

    // False when the plug-in has no such parameter.
    bool describe (juce::AudioPluginInstance&, const juce::String& stringId, Forms& forms);

    // One line that says what the parameter accepts.
    juce::String acceptedForms (const juce::String& stringId, const Forms& forms);

    // Reads VALUE of ID=VALUE strictly: a whole finite number in real units
    // within the range, a choice or switch word in any case, or (VST3) a number
    // with one of the units the plug-in shows, read by the plug-in itself.
    bool readValue (juce::AudioPluginInstance&, const juce::String& id, const juce::String& value, double& realValue,
                    juce::String& errorMessage);

    // Sets values in real units through the plug-in's state, as a host
    // restoring a project does, so they are in place before prepareToPlay.
    bool setRealValues (juce::AudioPluginInstance&, const std::vector<std::pair<juce::String, double>>& values,
                        juce::String& errorMessage);

    // readValue then setRealValues.
    bool applySetting (juce::AudioPluginInstance&, const juce::String& id, const juce::String& value,
                       juce::String& errorMessage);

    // The host parameter's normalised value for a value in real units, for
    // automation; leaves the plug-in's settings as they were.
    float normalisedFor (juce::AudioPluginInstance&, const juce::String& id, double realValue);

    // The value in real units of every parameter, by string ID, as the plug-in's state records them.
    juce::StringPairArray realValues (juce::AudioPluginInstance&);

    bool setChannelLayout (juce::AudioPluginInstance&, int numChannels);

    // Prepares the instance and returns its latency. An LV2 reports latency
    // through an output port that is only written by a block, so for LV2 one
    // block of silence is run and the instance prepared afresh.
    int prepareAndReadLatency (juce::AudioPluginInstance&, double sampleRate, int blockSize);
}
