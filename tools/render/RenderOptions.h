#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The render host's command line.
struct RenderOptions
{
    enum class Action { render, info, listParams, screenshot, help };

    Action action = Action::help;
    juce::File plugin;
    juce::File input, output, stateIn, stateOut, screenshot;
    int blockSize = 512;
    bool compensate = true;
    double scale = 1.0;
    bool openInputEq = false, openOutputEq = false;
    juce::String quality;   // "standard" or "high"; empty: as the state has it
    std::vector<std::pair<juce::String, juce::String>> settings;   // in command-line order

    struct Change
    {
        double seconds = 0.0;
        juce::String id, value;
    };

    std::vector<Change> automation;   // in command-line order

    // False and an error message for a malformed command line.
    bool parse (const juce::StringArray& args, const juce::File& defaultPlugin, juce::String& errorMessage);

    static juce::String usage();
};
