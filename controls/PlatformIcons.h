#pragma once

#include <juce_graphics/juce_graphics.h>

// The mark and the name of the platform this module was built for, shown on
// the About panel's version line. The mark sits in a 24 by 24 box and is
// parsed once on first use.
const juce::Path& getPlatformIcon();
const char* getPlatformName();
