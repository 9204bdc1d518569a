#include "controls/FocusRing.h"

#include "controls/Palette.h"

namespace
{
    constexpr float ringThickness = 1.5f;

    // The ring's centre line lies this far outside the control, so the
    // line clears a knob's value arc and the outline of a button.
    constexpr float ringGap = 1.5f;
    constexpr float boxCorner = 6.0f;
}

juce::Rectangle<float> getFocusRingArea (juce::Rectangle<float> bounds, FocusRingShape shape)
{
    if (shape == FocusRingShape::circle)
    {
        const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
        bounds = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());
    }

    return bounds.expanded (ringGap + ringThickness / 2.0f);
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, FocusRingShape shape)
{
    const auto line = getFocusRingArea (bounds, shape).reduced (ringThickness / 2.0f);
    g.setColour (hotColour);

    if (shape == FocusRingShape::circle)
        g.drawEllipse (line, ringThickness);
    else
        g.drawRoundedRectangle (line, boxCorner, ringThickness);
}
