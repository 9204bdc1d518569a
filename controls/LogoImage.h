#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded logo, decoded through the image cache so all holders share one
// set of pixels. Null when the bytes cannot be decoded.
juce::Image loadLogoImage();
