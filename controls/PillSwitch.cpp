/*
 * Draws a rounded outline with a round knob, at the right in a filled pill when on and at the left
 * when off.
 */
#include "controls/PillSwitch.h"

#include "controls/Palette.h"

void drawPillSwitch (juce::Graphics& g, juce::Rectangle<float>& area, bool isOn)
{
    const auto thickness = juce::jmax (0.08f * area.getHeight(), 1.5f);
    // Strokes are centred on their path, so this inset keeps the outline inside the caller's area.
    area = area.reduced (thickness / 2.0f);
    const auto corner = area.getHeight() / 2.0f;

    g.setColour (accentColour);

    if (isOn)
        g.fillRoundedRectangle (area, corner);

    g.drawRoundedRectangle (area, corner, thickness);

    const auto diameter = 0.64f * area.getHeight();
    const auto centreX = isOn ? area.getRight() - corner : area.getX() + corner;
    const auto centreY = area.getY() + corner;

    g.setColour (isOn ? juce::Colours::white : accentColour);
    g.fillEllipse (centreX - diameter / 2.0f, centreY - diameter / 2.0f, diameter, diameter);
}
