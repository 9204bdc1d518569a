#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Renders components to images and PNG files so anyone can look at what the
// editor draws. Snapshots go into the folder named by the environment
// variable KFUZZ_SNAPSHOT_DIR, else the build's snapshots folder (compiled in),
// else "snapshots" under the working directory.
namespace ComponentSnapshot
{
    // The whole component and its children, at `scale` pixels per unit.
    juce::Image snapshotComponent (juce::Component& component, float scale);

    juce::File getSnapshotDirectory();

    // Writes <folder>/<name>@<scale>x.png, the component drawn over
    // `background` (transparent by default), and returns the file.
    juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale,
                              juce::Colour background = juce::Colours::transparentBlack);

    // Writes the snapshot at scale 1 and 2 and returns the image at scale 1,
    // for the caller to check pixels on.
    juce::Image writeSnapshots (juce::Component& component, const juce::String& name,
                                juce::Colour background = juce::Colours::transparentBlack);

    // The colour at a point in component units of an image taken at `scale`.
    juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f);
}
