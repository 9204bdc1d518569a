/*
 * Draws a centred card over the whole panel and handles its two links and the click that closes
 * it. Card and link positions come from getCardArea(), recomputed on each call, so painting, hover
 * and hit testing agree without a resized() step. Mouse moves store the pointer position and
 * repaint; paint() then compares it with each link area to choose the highlight. A mouse release
 * either goes to a link, which leaves the panel visible, or hides the panel.
 */
#include "controls/AboutPanel.h"

#include "controls/AboutLinks.h"
#include "controls/LogoImage.h"
#include "controls/Palette.h"
#include "controls/PlatformIcons.h"
#include "controls/UiFont.h"

namespace
{
    constexpr float cardWidth = 330.0f;
    constexpr float cardHeight = 372.0f;
    const juce::String separator = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x00b7) + " ";
}

AboutPanel::AboutPanel()
    : AboutPanel (loadLogoImage())
{
}

AboutPanel::AboutPanel (juce::Image logo)
    : openLink (AboutLinks::openInBrowser), logoImage (std::move (logo))
{
    setMouseClickGrabsKeyboardFocus (false);
}

juce::Rectangle<float> AboutPanel::getCardArea() const
{
    // Without a callback the card is centred in the whole panel. An area 430 wide starting at 0
    // puts the card at (430 - 330) / 2 = 50; a smaller area gives a negative offset, so the card
    // overhangs both sides equally.
    const auto area = getContentArea != nullptr ? getContentArea() : getLocalBounds().toFloat();
    return { area.getX() + (area.getWidth() - cardWidth) / 2.0f,
             area.getY() + (area.getHeight() - cardHeight) / 2.0f,
             cardWidth, cardHeight };
}

juce::Rectangle<float> AboutPanel::getLinkArea (int index) const
{
    const auto card = getCardArea();
    // The links are centred, as 45 + 240 + 45 is the card width of 330. Link 0 spans 228 to 260
    // below the card's top and link 1 spans 270 to 302, which leaves a gap of 10.
    return { card.getX() + 45.0f, card.getY() + 228.0f + 42.0f * (float) index, 240.0f, 32.0f };
}

void AboutPanel::mouseMove (const juce::MouseEvent& e)
{
    hoverPosition = e.position;
    repaint();
}

void AboutPanel::mouseExit (const juce::MouseEvent&)
{
    hoverPosition.reset();
    repaint();
}

void AboutPanel::mouseUp (const juce::MouseEvent& e)
{
    // Right and bottom edges are outside a link, as for any rectangle.
    for (int i = 0; i < 2; ++i)
    {
        if (getLinkArea (i).contains (e.position))
        {
            if (openLink != nullptr)
                openLink (juce::URL (AboutLinks::getAddress (i)));

            return;
        }
    }

    // The stored position outlives the hiding, so it is cleared here; otherwise a link could be
    // highlighted when the panel is next shown.
    hoverPosition.reset();
    setVisible (false);
}

void AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (paperColour.withAlpha (230.0f / 255.0f));

    const auto card = getCardArea();
    g.setColour (paperColour);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (inkColour);
    g.drawRoundedRectangle (card.reduced (0.75f), 10.0f, 1.5f);

    if (! logoImage.isNull())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logoImage, juce::Rectangle<float> (card.getCentreX() - 34.0f, card.getY() + 22.0f, 68.0f, 62.0f),
                     juce::RectanglePlacement::centred);
    }

    g.setColour (inkColour);
    g.setFont (juce::Font (makeUiFont (29.0f)));
    g.drawText (title, juce::Rectangle<float> (card.getX(), card.getY() + 98.0f, card.getWidth(), 29.0f + 6.0f),
                juce::Justification::centred, true);

    paintVersionLine (g, card);

    g.setColour (accentColour.withAlpha (191.0f / 255.0f));
    g.setFont (juce::Font (makeUiFont (15.0f)));
    g.drawText (credit, juce::Rectangle<float> (card.getX(), card.getY() + 176.0f, card.getWidth(), 15.0f + 6.0f),
                juce::Justification::centred, true);

    g.setFont (juce::Font (makeUiFont (17.0f)));

    for (int i = 0; i < 2; ++i)
    {
        const auto link = getLinkArea (i);

        if (hoverPosition.has_value() && link.contains (*hoverPosition))
        {
            g.setColour (roseColour);
            g.fillRoundedRectangle (link, 16.0f);
        }

        g.setColour (inkColour);
        // Inset by half the 1.2 line width: 240 - 1.2 = 238.8 and 32 - 1.2 = 30.8 keep the outline
        // inside the link area.
        g.drawRoundedRectangle (link.getX() + 0.6f, link.getY() + 0.6f, 238.8f, 30.8f, 16.0f, 1.2f);
        g.drawText (AboutLinks::getButtonText (i), link, juce::Justification::centred, true);
    }

    g.setColour (accentColour.withAlpha (153.0f / 255.0f));
    g.setFont (juce::Font (makeUiFont (14.0f)));
    g.drawText (hint, juce::Rectangle<float> (card.getX(), card.getY() + cardHeight - 38.0f, card.getWidth(), 14.0f + 6.0f),
                juce::Justification::centred, true);
}

void AboutPanel::paintVersionLine (juce::Graphics& g, juce::Rectangle<float> card)
{
    const juce::Font font (makeUiFont (17.0f));
    const auto iconSize = 0.9f * font.getHeight();
    const auto gap = 0.4f * iconSize;
    const auto baseline = card.getY() + 164.0f;

    // Only the platform this module was built for: a Linux build runs nowhere else.
    const juce::String versionText = "Version " + juce::String (version) + separator;
    const juce::String runs[] = { versionText, getPlatformName() };
    // Each icon follows the run of the same index, so the line reads version, separator, icon,
    // platform name; null means no icon after that run.
    const juce::Path* icons[] = { &getPlatformIcon(), nullptr };

    // Counts one icon, matching the single non-null entry above; a second icon would need its
    // width added here to keep the line centred.
    auto total = iconSize + gap;

    for (const auto& run : runs)
        total += juce::GlyphArrangement::getStringWidth (font, run);

    auto x = card.getCentreX() - total / 2.0f;

    g.setColour (accentColour);
    g.setFont (font);

    for (int i = 0; i < 2; ++i)
    {
        g.drawSingleLineText (runs[i], juce::roundToInt (x), juce::roundToInt (baseline));
        x += juce::GlyphArrangement::getStringWidth (font, runs[i]);

        if (icons[i] != nullptr)
        {
            // Scaled so its longer side fills the box, centred across it, standing on the baseline.
            const auto bounds = icons[i]->getBounds();
            // An icon 10 wide and 20 high in a box of 15 gets scale 0.75, so it is drawn 7.5 by 15
            // and moved right by 3.75.
            const auto scale = iconSize / juce::jmax (bounds.getWidth(), bounds.getHeight());
            const auto transform = juce::AffineTransform::translation (-bounds.getX(), -bounds.getBottom())
                                       .scaled (scale)
                                       .translated (x + (iconSize - bounds.getWidth() * scale) / 2.0f, baseline);
            g.fillPath (*icons[i], transform);
            x += iconSize + gap;
        }
    }
}
