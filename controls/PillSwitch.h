#pragma once

#include <juce_graphics/juce_graphics.h>

// The pill-shaped on/off drawing shared by the auto gain toggle, the EQ
// switches and the mode switch. Shrinks `area` in place by half the outline.
void drawPillSwitch (juce::Graphics& g, juce::Rectangle<float>& area, bool isOn);
