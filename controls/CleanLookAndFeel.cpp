/*
 * Paints toggles as text beside a pill switch, and rotary sliders as a round body with a pointer
 * and a value arc. Body, arc and pointer scale with the knob's smaller side, so the proportions
 * hold as it is resized. The arc's starting point arrives in the slider's "arcFrom" property,
 * which setupKnob() in Knob.cpp fills in where the arc should not begin at the start of the
 * travel.
 */
#include "controls/CleanLookAndFeel.h"

#include "controls/Palette.h"
#include "controls/PillSwitch.h"
#include "controls/UiFont.h"

void CleanLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const juce::Font font (makeUiFont (18.0f));
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto text = button.getButtonText();

    // The text, an 11-pixel gap and the 40 by 22 switch, centred as one block.
    const auto textWidth = juce::GlyphArrangement::getStringWidth (font, text);
    const auto contentWidth = textWidth + 9.0f + 40.0f + 2.0f;
    const auto left = (w - contentWidth) / 2.0f;
    const auto top = (h - 24.0f) / 2.0f;

    juce::Rectangle<float> switchArea (left + contentWidth - 40.0f, top + 1.0f, 40.0f, 22.0f);
    drawPillSwitch (g, switchArea, button.getToggleState());

    g.setColour (accentColour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left, top, contentWidth - 40.0f, 24.0f),
                juce::Justification::centredLeft, false);
}

void CleanLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPosProportional, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    const auto size = (float) juce::jmin (width, height);
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto r = 0.36f * size;
    const auto travel = rotaryEndAngle - rotaryStartAngle;

    const auto angle = rotaryStartAngle + sliderPosProportional * travel;
    const auto arcFrom = (double) slider.getProperties().getWithDefault ("arcFrom", 0.0);
    // With arcFrom 0.5 and the slider at 0.25, the arc covers the travel from 0.25 to 0.5, growing
    // backwards from the middle.
    const auto originAngle = rotaryStartAngle + (float) arcFrom * travel;

    // The arc sits outside the body, so it is drawn first.
    if (std::abs (angle - originAngle) > 0.01f)
    {
        const auto thickness = 0.052f * size;
        // For size 66 the line is 3.43 thick and the radius 30.78, so the outer edge ends at 32.5,
        // half a pixel inside the 33 available.
        const auto arcRadius = (size - thickness) / 2.0f - 0.5f;

        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f,
                           juce::jmin (angle, originAngle), juce::jmax (angle, originAngle), true);

        g.setColour (inkColour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::butt));
    }

    g.setColour (paperColour);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    const auto outline = juce::jmax (2.0f * r - 1.0f, 0.0f);
    g.setColour (inkColour);
    g.drawEllipse (cx - r + 0.5f, cy - r + 0.5f, outline, outline, 1.0f);

    // Angles run clockwise from the top, so the sine gives x and the subtracted cosine gives y:
    // angle 0 points straight up.
    g.drawLine (cx, cy, cx + r * std::sin (angle), cy - r * std::cos (angle), 0.034f * size);
}
