#pragma once

#include <juce_core/juce_core.h>

// The standalone app's settings file, checked before JUCE's reader sees it:
// that reader inflates a compressed file without a limit and trusts the
// value count it finds, so a damaged or hostile file could take gigabytes or
// never finish. A file that fails the check is set aside and the app starts
// with the default settings.
namespace SettingsFileCheck
{
    // What a settings file holds is the plug-in's state and the audio device
    // set-up: a few kilobytes. Both caps leave a wide margin.
    constexpr juce::int64 maxFileBytes = 1 << 20;
    constexpr size_t maxInflatedBytes = 4 << 20;

    // Empty when the file is absent or readable within the caps, else why not
    // (a phrase that follows the file's name).
    juce::String findProblem (const juce::File& settings);

    // Renames the file to NAME.damaged (replacing an older one); returns the
    // new place, or an empty File when the rename failed.
    juce::File setAside (const juce::File& settings);
}
