/*
 * Draws the logo as a button and splits presses by kind. A popup-menu press goes to onContextMenu
 * and ends there, while other presses go on to LeftClickButton, which drops the middle button.
 */
#include "controls/LogoButton.h"

#include "controls/LogoImage.h"

LogoButton::LogoButton()
    : LogoButton (loadLogoImage())
{
}

LogoButton::LogoButton (juce::Image logo)
    : LeftClickButton<juce::Button> ("Kestrovan"), logoImage (std::move (logo))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A click leaves the keyboard focus with the control that had it.
    setMouseClickGrabsKeyboardFocus (false);
}

void LogoButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onContextMenu != nullptr)
            onContextMenu (e);

        return;
    }

    LeftClickButton<juce::Button>::mouseDown (e);
}

void LogoButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // Without an image nothing is drawn, but the button still takes clicks.
    if (logoImage.isNull())
        return;

    g.setOpacity (shouldDrawButtonAsDown ? 0.8f : 1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // While pressed, the logo shrinks by 1.5 on each side, so a width of 40 becomes 37.
    const auto inset = shouldDrawButtonAsDown ? 1.5f : 0.0f;
    const juce::Rectangle<float> target (inset, inset,
                                         juce::jmax ((float) getWidth() - 2.0f * inset, 0.0f),
                                         juce::jmax ((float) getHeight() - 2.0f * inset, 0.0f));

    g.drawImage (logoImage, target, juce::RectanglePlacement::centred);
}
