#pragma once

#include <juce_graphics/juce_graphics.h>

// Compares pictures with committed golden PNGs. A pixel counts as different
// when one of its colour channels is off by more than `channelTolerance`:
// enough for the rounding of anti-aliased edges, far too little for a moved or
// missing shape. A picture matches while at most one pixel in
// `pixelsPerAllowedDifference` differs.
//
// On a mismatch the actual picture and a difference picture (differing pixels
// in red over a faded copy of the golden) are written to the failure folder
// beside the build, as <name>.actual.png and <name>.diff.png.
//
// With KFUZZ_UPDATE_GOLDENS=1 in the environment the golden is (re)written
// from the actual picture instead, and the comparison passes.
namespace GoldenImage
{
    constexpr int channelTolerance = 24;
    constexpr int pixelsPerAllowedDifference = 20000;

    struct Result
    {
        bool matches = false;
        int differingPixels = 0;
        int allowedPixels = 0;
        juce::String message;   // why it failed, and where to look
    };

    // Counts differing pixels; both images must have the same size.
    Result compare (const juce::Image& actual, const juce::Image& expected);

    // Compares with <golden folder>/<name>.png and writes the failure pictures.
    Result check (const juce::Image& actual, const juce::String& name);

    juce::File getGoldenFolder();
    juce::File getFailureFolder();
    bool isUpdating();

    juce::Image loadPng (const juce::File& file);
    bool writePng (const juce::Image& image, const juce::File& file);
}
