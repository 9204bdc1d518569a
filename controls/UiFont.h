#pragma once

#include <juce_graphics/juce_graphics.h>

// Font options naming the embedded UI typeface at a height in pixels. The
// typeface is created once per loaded module and shared by every editor.
juce::FontOptions makeUiFont (float height);

// The shared typeface itself (null only if the embedded font cannot be read).
juce::Typeface::Ptr getUiTypeface();
