#pragma once

#include <juce_graphics/juce_graphics.h>

// The two platform marks of the About panel's version line, each in a 24 by
// 24 box, parsed once on first use.
const juce::Path& getMacIcon();
const juce::Path& getWindowsIcon();
