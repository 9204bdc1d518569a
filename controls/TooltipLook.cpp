/*
 * Sizes, places and draws tooltips. getTooltipBounds() and drawTooltip() both wrap the text
 * through layOut(), so the scale must be the same in both calls for the text to fit its card.
 */
#include "controls/TooltipLook.h"

#include "controls/Palette.h"
#include "controls/UiFont.h"

namespace
{
    // Padding around the text and the gap from the mouse, in view units.
    constexpr float padX = 8.0f;
    constexpr float padY = 5.0f;
    constexpr float offsetX = 14.0f;
    constexpr float offsetY = 8.0f;
    constexpr float corner = 4.0f;
}

juce::TextLayout TooltipLook::layOut (const juce::String& text) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.append (text, juce::Font (makeUiFont (fontHeight * scale)), inkColour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, maxLineWidth * scale);
    return layout;
}

juce::Rectangle<int> TooltipLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = layOut (tipText);
    // Rounded up, so the card is never smaller than the text plus its padding on both sides.
    const auto w = (int) std::ceil (layout.getWidth() + 2.0f * padX * scale);
    const auto h = (int) std::ceil (layout.getHeight() + 2.0f * padY * scale);
    const auto dx = juce::roundToInt (offsetX * scale);
    const auto dy = juce::roundToInt (offsetY * scale);

    // Below and right of the mouse, or above and left of it in the far half.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - dx - w : screenPos.x + dx;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - dy - h : screenPos.y + dy;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void TooltipLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);
    // The outline never gets thinner than one unit, even at scales below 1.
    const auto line = juce::jmax (1.0f, scale);

    g.setColour (paperColour);
    g.fillRoundedRectangle (bounds, corner * scale);
    g.setColour (inkColour);
    g.drawRoundedRectangle (bounds.reduced (line / 2.0f), corner * scale, line);

    layOut (text).draw (g, bounds.reduced (padX * scale, padY * scale));
}
