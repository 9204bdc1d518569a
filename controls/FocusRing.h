#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard focus ring: a thin hot-red line just outside a control, a
// circle around a knob and a rounded box around anything else.
enum class FocusRingShape
{
    circle,
    box
};

// `bounds` is the control's area in the coordinates of `g`.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, FocusRingShape shape);

// Where the ring is drawn, so that a repaint can cover it.
juce::Rectangle<float> getFocusRingArea (juce::Rectangle<float> bounds, FocusRingShape shape);
