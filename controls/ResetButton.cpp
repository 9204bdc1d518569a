/*
 * Paints a ring with a centre dot above a caption. `undoArmed` selects the caption, fill and ring
 * width, so whoever changes it must also trigger a repaint; a press only shrinks the dot.
 */
#include "controls/ResetButton.h"

#include "controls/Palette.h"
#include "controls/UiFont.h"

ResetButton::ResetButton()
    : LeftClickButton<juce::Button> ("RESET")
{
}

void ResetButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto textHeight = juce::jmin (h, 24.0f);

    // Centres the circle in the space above the caption: at a height of 60, the caption takes 24
    // and the centre lies at y = 18.
    const juce::Point<float> centre (w / 2.0f, (h - textHeight) / 2.0f);
    const auto circle = juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre);

    g.setColour (undoArmed ? roseColour : paperColour);
    g.fillEllipse (circle);

    g.setColour (accentColour);
    g.drawEllipse (circle, undoArmed ? 3.0f : 1.8f);

    const auto dot = shouldDrawButtonAsDown ? 5.6f : 7.6f;
    g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (centre));

    g.setFont (juce::Font (makeUiFont (18.0f)));
    g.drawText (undoArmed ? "UNDO" : "RESET", juce::Rectangle<float> (0.0f, h - textHeight, w, textHeight),
                juce::Justification::centred, true);
}
