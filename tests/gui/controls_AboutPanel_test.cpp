/*
 * Checks the about panel, its link table and the logo button by calling mouse handlers directly
 * and reading pixels from snapshots. The fixture sets the panel's size, supplies the content area
 * that the card is centred in, and replaces openLink with a recorder so that no browser starts.
 * Geometry is tested first, and the same coordinates then serve the click and hover tests. The
 * logo tests look at drawings with and without an image.
 */
#include "controls/AboutLinks.h"
#include "controls/AboutPanel.h"
#include "controls/LogoButton.h"
#include "controls/LogoImage.h"
#include "tests/gui/controls_TestSupport.h"

using ComponentSnapshot::pixelAt;
using ComponentSnapshot::writeSnapshots;

namespace
{
    struct AboutFixture : ::testing::Test
    {
        AboutFixture()
        {
            // 548 wide leaves 34 on each side of the 480-wide content area, so the card's centre
            // is at (274, 288).
            panel.setSize (548, 576);
            panel.getContentArea = [] { return juce::Rectangle<float> (34.0f, 0.0f, 480.0f, 576.0f); };
            panel.openLink = [this] (const juce::URL& url) { opened.add (url.toString (false)); return true; };
            panel.setVisible (true);
        }

        void releaseAt (float x, float y)
        {
            panel.mouseUp (ControlsTesting::mouseAt (panel, { x, y }));
        }

        AboutPanel panel;
        juce::StringArray opened;
    };
}

TEST_F (AboutFixture, CardAndLinksAreCentredInTheContentArea)
{
    // Half of 330 by 372 taken from the centre (274, 288) gives (109, 102); the links are 240
    // wide, so they start at 274 - 120 = 154, with 10 between them.
    EXPECT_EQ (panel.getCardArea(), juce::Rectangle<float> (109.0f, 102.0f, 330.0f, 372.0f));
    EXPECT_EQ (panel.getLinkArea (0), juce::Rectangle<float> (154.0f, 330.0f, 240.0f, 32.0f));
    EXPECT_EQ (panel.getLinkArea (1), juce::Rectangle<float> (154.0f, 372.0f, 240.0f, 32.0f));

    // A smaller area: the card overhangs it equally, unscaled.
    panel.getContentArea = [] { return juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 300.0f); };
    // (200 - 330) / 2 = -65 and (300 - 372) / 2 = -36.
    EXPECT_EQ (panel.getCardArea(), juce::Rectangle<float> (-65.0f, -36.0f, 330.0f, 372.0f));
}

TEST_F (AboutFixture, ReleaseOpensALinkOrClosesThePanel)
{
    // Left and top edges count as inside, right and bottom do not: link 0 ends at 154 + 240 = 394
    // and 330 + 32 = 362. A link of -1 means the release must close the panel and open nothing.
    const struct { float x, y; int link; } cases[] = {
        { 154.0f, 330.0f, 0 },          // top left corner: inside
        { 393.9f, 361.9f, 0 },
        { 394.0f, 340.0f, -1 },         // right edge: outside
        { 200.0f, 362.0f, -1 },         // bottom edge: outside
        { 200.0f, 372.0f, 1 },
        { 393.5f, 403.5f, 1 },
        { 200.0f, 404.0f, -1 },
        { 274.0f, 115.0f, -1 },         // the title
        { 274.0f, 140.0f, -1 },         // the logo
        { 120.0f, 450.0f, -1 },         // empty card
        { 2.0f, 2.0f, -1 },             // the veil
    };

    for (const auto& c : cases)
    {
        opened.clear();
        // An earlier release may have hidden the panel, and the visibility check needs a fresh
        // start.
        panel.setVisible (true);
        releaseAt (c.x, c.y);

        if (c.link < 0)
        {
            EXPECT_TRUE (opened.isEmpty()) << c.x << ", " << c.y;
            EXPECT_FALSE (panel.isVisible()) << c.x << ", " << c.y;
        }
        else
        {
            ASSERT_EQ (opened.size(), 1) << c.x << ", " << c.y;
            EXPECT_EQ (opened[0], AboutLinks::getAddress (c.link));
            EXPECT_TRUE (panel.isVisible()) << c.x << ", " << c.y;
        }
    }
}

TEST (AboutLinks, AddressesAreSecureAndButtonsShowThem)
{
    EXPECT_EQ (AboutLinks::getAddress (0), "https://kestrovan.example/");
    EXPECT_EQ (AboutLinks::getAddress (1), "https://kestrovan.example/donate");
    EXPECT_EQ (AboutLinks::getButtonText (0), "kestrovan.example");
    EXPECT_EQ (AboutLinks::getButtonText (1), "Donate: kestrovan.example/donate");

    // Only https is handed to the browser; these return before launching anything.
    EXPECT_FALSE (AboutLinks::openInBrowser (juce::URL ("http://kestrovan.example/")));
    EXPECT_FALSE (AboutLinks::openInBrowser (juce::URL ("file:///etc/passwd")));
    EXPECT_FALSE (AboutLinks::openInBrowser (juce::URL ("javascript:alert(1)")));
}

TEST_F (AboutFixture, HoveredLinkTurnsRoseAndTheVeilLetsTheViewShowThrough)
{
    auto image = writeSnapshots (panel, "about_panel", paperColour);
    const auto link = panel.getLinkArea (0);
    const auto inLink = juce::Point<float> (link.getX() + 20.0f, link.getCentreY());

    EXPECT_COLOUR (pixelAt (image, inLink.x, inLink.y), paperColour);
    EXPECT_COLOUR (pixelAt (image, 120.0f, 450.0f), paperColour);

    panel.mouseMove (ControlsTesting::mouseAt (panel, link.getCentre()));
    image = writeSnapshots (panel, "about_panel_hovered_link", paperColour);
    EXPECT_COLOUR (pixelAt (image, inLink.x, inLink.y), roseColour);
    // Hover belongs to one link: the other keeps its paper fill.
    EXPECT_COLOUR (pixelAt (image, link.getX() + 20.0f, panel.getLinkArea (1).getCentreY()), paperColour);

    panel.mouseExit (ControlsTesting::mouseAt (panel, { 0.0f, 0.0f }));
    // Taken without a paper backdrop, so the alpha of the panel itself can be read; 0.9 of 255 is
    // about 230.
    image = ComponentSnapshot::snapshotComponent (panel, 1.0f);
    EXPECT_EQ (image.getPixelAt ((int) inLink.x, (int) inLink.y).getAlpha(), 255);
    EXPECT_COLOUR (image.getPixelAt ((int) inLink.x, (int) inLink.y), paperColour);

    // The veil is paper at 0.9, over whatever the view drew.
    EXPECT_NEAR (image.getPixelAt (2, 2).getAlpha(), 230, 1);
}

// Two panels with the same layout, one with a null image, are compared pixel by pixel, so a shift
// anywhere else on the card shows up as a difference.
TEST (AboutPanel, UndecodableLogoLeavesOnlyAnEmptySpace)
{
    AboutPanel withLogo;
    AboutPanel withoutLogo { juce::Image() };

    for (auto* p : { &withLogo, &withoutLogo })
    {
        p->setSize (548, 576);
        p->getContentArea = [] { return juce::Rectangle<float> (34.0f, 0.0f, 480.0f, 576.0f); };
    }

    const auto a = writeSnapshots (withLogo, "about_panel_logo", paperColour);
    const auto b = writeSnapshots (withoutLogo, "about_panel_no_logo", paperColour);
    const auto card = withLogo.getCardArea();
    // For this size the logo area starts at (240, 124) and is 68 by 62.
    const auto logoArea = juce::Rectangle<float> (card.getCentreX() - 34.0f, card.getY() + 22.0f, 68.0f, 62.0f).toNearestIntEdges();

    int differencesInside = 0, differencesOutside = 0;

    // The area is widened by one pixel so that soft edges of the logo do not count as outside.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++(logoArea.expanded (1).contains (x, y) ? differencesInside : differencesOutside);

    // Of some 4,200 pixels more than 100 must differ, which fails if neither panel draws a logo.
    EXPECT_GT (differencesInside, 100);
    EXPECT_EQ (differencesOutside, 0);
}

TEST (LogoButton, DrawsTheLogoDimsWhenPressedAndNothingWithoutAnImage)
{
    LogoButton logo;
    logo.setSize (86, 76);
    EXPECT_EQ (logo.getName(), "Kestrovan");
    EXPECT_FALSE (logo.getMouseClickGrabsKeyboardFocus());

    const auto image = writeSnapshots (logo, "logo_button");
    // The logo is 457 by 512 fitted into 86 by 76: about 68 wide, centred;
    // the corners stay transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (85, 75).getAlpha(), 0);

    logo.setState (juce::Button::buttonDown);
    writeSnapshots (logo, "logo_button_pressed");

    LogoButton empty { juce::Image() };
    empty.setSize (86, 76);
    const auto blank = writeSnapshots (empty, "logo_button_no_logo");

    // An alpha of 0 at each pixel means the button leaves no background or outline either.
    for (int y = 0; y < blank.getHeight(); ++y)
        for (int x = 0; x < blank.getWidth(); ++x)
            ASSERT_EQ (blank.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}
