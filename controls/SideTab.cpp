/*
 * Paints the tab's background, an arrow for the panel's state and the rotated name. Switching the
 * EQ off fades only the name, so the arrow stays at full strength.
 */
#include "controls/SideTab.h"

#include "controls/Palette.h"
#include "controls/UiFont.h"

SideTab::SideTab (const juce::String& buttonText, bool isOnRightSide)
    : LeftClickButton<juce::Button> (buttonText), rightSide (isOnRightSide)
{
    setButtonText (buttonText);
}

void SideTab::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w / 2.0f;

    g.fillAll (roseColour);

    // Points right for a closed input tab and an open output tab.
    juce::Path arrow;

    if (rightSide == open)
        arrow.addTriangle (cx - 4.0f, 16.0f, cx - 4.0f, 28.0f, cx + 5.0f, 22.0f);
    else
        arrow.addTriangle (cx + 4.0f, 16.0f, cx + 4.0f, 28.0f, cx - 5.0f, 22.0f);

    g.setColour (accentColour);
    g.fillPath (arrow);

    g.setColour (accentColour.withAlpha (eqOn ? 1.0f : 0.4f));
    g.setFont (juce::Font (makeUiFont (17.0f).withKerningFactor (0.08f)));

    // Written upwards, centred on the tab's width within its top 240 pixels.
    const auto length = juce::jlimit (0.0f, 240.0f, h);
    const juce::Graphics::ScopedSaveState saved (g);
    // The quarter turn is about the text box's own centre. For a tab 30 wide and 400 high, the 240
    // by 30 box at (-105, 105) lands on x 0 to 30, y 0 to 240.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, length / 2.0f));
    g.drawText (getButtonText(), juce::Rectangle<float> (cx - length / 2.0f, length / 2.0f - w / 2.0f, length, w),
                juce::Justification::centred, true);
}
