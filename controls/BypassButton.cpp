/*
 * Paints the button from its toggle state: filled with the accent colour while not toggled,
 * paper-coloured when bypassed, with the same accent outline in both states.
 */
#include "controls/BypassButton.h"

#include "controls/Palette.h"
#include "controls/UiFont.h"

BypassButton::BypassButton()
    : LeftClickButton<juce::ToggleButton> ("On/Off")
{
}

void BypassButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto bypassed = getToggleState();
    // 1.5 is half the 3-pixel outline, so the stroke clears the edge by 1 pixel; while pressed the
    // body starts at 4 instead of 2.5 and looks pushed in.
    const auto inset = (shouldDrawButtonAsDown ? 2.5f : 1.0f) + 1.5f;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const juce::Rectangle<float> body (inset, inset,
                                       juce::jmax (w - 2.0f * inset, 0.0f),
                                       juce::jmax (h - 2.0f * inset, 0.0f));

    g.setColour (bypassed ? paperColour : accentColour);
    g.fillRoundedRectangle (body, 12.0f);

    g.setColour (accentColour);
    g.drawRoundedRectangle (body, 12.0f, 3.0f);

    g.setColour (bypassed ? accentColour : juce::Colours::white);
    g.setFont (juce::Font (makeUiFont (29.0f)));
    g.drawText (bypassed ? "BYPASSED" : "FUZZ ON", body, juce::Justification::centred, true);
}
