/*
 * Checks the EQ panel's texts, layout, fading and curve drawing, and the arrow on the side tab.
 * PanelFixture builds a panel on a real processor's parameter state, so a test can move a
 * parameter and see the panel follow. Layout is compared as exact rectangles and drawing as
 * colours at chosen pixels, while some snapshots are written without a pixel check.
 */
#include "controls/CleanLookAndFeel.h"
#include "controls/EqPanel.h"
#include "controls/SideTab.h"
#include "tests/gui/controls_TestSupport.h"

using ComponentSnapshot::pixelAt;
using ComponentSnapshot::writeSnapshots;

namespace
{
    juce::Rectangle<int> r (int x, int y, int w, int h) { return { x, y, w, h }; }

    struct PanelFixture : ::testing::Test
    {
        // The panel goes while processor and lookAndFeel, which its knobs refer to, are still
        // alive. Declaring panel last gives the same order.
        ~PanelFixture() override { panel.reset(); }

        EqPanel& makePanel (const juce::String& prefix = "in")
        {
            // A second call builds the new panel before the old one is destroyed, so both are
            // bound for a moment, and references to the old one dangle afterwards.
            panel = std::make_unique<EqPanel> (processor.parameterState, prefix,
                                               prefix == "in" ? "INPUT EQ" : "OUTPUT EQ",
                                               prefix == "in" ? "before the fuzz" : "after the fuzz", &lookAndFeel);
            return *panel;
        }

        void setQ (float q)
        {
            // Takes a Q value, not a 0 to 1 position, and moves the input EQ's parameter whichever
            // panel exists.
            auto& p = ControlsTesting::parameter (processor, "inMidQ");
            p.setValueNotifyingHost (p.convertTo0to1 (q));
        }

        RudoZedProcessor processor;
        CleanLookAndFeel lookAndFeel;
        std::unique_ptr<EqPanel> panel;
    };
}

TEST_F (PanelFixture, BuildsItsKnobsWithTheirIdsAndTexts)
{
    auto& eq = makePanel ("out");
    // In knob order: up to 5, even indexes are gains and odd ones frequencies, and 6 is the level.
    const char* suffixes[] = { "LowGain", "LowFreq", "MidGain", "MidFreq", "HighGain", "HighFreq", "Level" };

    for (int i = 0; i < EqPanel::numBandKnobs; ++i)
    {
        auto& knob = eq.getKnob (i);
        EXPECT_EQ (knob.valueBox.getComponentID(), juce::String ("value:out") + suffixes[i]);
        EXPECT_EQ (knob.caption.getText(), i == 6 ? "LEVEL" : (i % 2 == 0 ? "GAIN" : "FREQ"));
        EXPECT_NE (knob.attachment, nullptr);
        EXPECT_EQ (&knob.slider.getLookAndFeel(), &lookAndFeel);
    }

    auto& q = eq.getQKnob();
    EXPECT_EQ (q.slider.getComponentID(), "knob:outMidQ");
    EXPECT_FALSE (q.valueBox.isVisible());
    EXPECT_EQ (q.caption.getText(), "Q");
    EXPECT_EQ (q.slider.getTooltip(), "Mid width: left = narrow, right = wide. Double-click for the middle.");
    EXPECT_EQ (eq.getKnob (5).valueBox.getText(), "5.00 kHz");
}

TEST_F (PanelFixture, PlacesKnobsAndCurvesForItsSize)
{
    // Rows repeat down the panel: low gain is at y 66 and level three rows below, 66 + 3 * 127 =
    // 447, or 66 + 3 * 83 = 315 in the shorter panel. Smaller knobs keep their horizontal centres:
    // the low gain's is 52 + 33 = 85 at size 66 and 66 + 19 = 85 at size 38.
    const struct
    {
        int width, height;
        juce::Rectangle<int> lowGain, lowFreq, q, level, midIcon;
    } cases[] = {
        // The view's panel: rows of 127, knobs stop growing at 66.
        { 240, 576, r (52, 66, 66, 66), r (160, 66, 66, 66), r (122, 209, 34, 34), r (106, 447, 66, 66), r (12, 251, 33, 20) },
        // Rows of 83: smaller knobs, the Q knob higher up.
        { 240, 400, r (66, 66, 38, 38), r (174, 66, 38, 38), r (122, 151, 34, 34), r (120, 315, 38, 38), r (12, 185, 33, 20) },
        // Too narrow for the frequency column: it shrinks to nothing at the right edge.
        { 100, 576, r (36, 66, 66, 66), r (55, 66, 66, 66), r (71, 209, 34, 34), r (36, 447, 66, 66), r (12, 251, 33, 20) },
        // Nothing left at all: sizes clamp to zero and nothing breaks.
        { 20, 10, r (34, 14, 0, 0), r (34, 14, 0, 0), r (-5, -25, 34, 34), r (34, 14, 0, 0), r (12, 9, 33, 20) },
    };

    for (const auto& c : cases)
    {
        auto& eq = makePanel();
        eq.setSize (c.width, c.height);

        EXPECT_EQ (eq.getKnob (0).slider.getBounds(), c.lowGain) << c.width << "x" << c.height;
        EXPECT_EQ (eq.getKnob (1).slider.getBounds(), c.lowFreq) << c.width << "x" << c.height;
        EXPECT_EQ (eq.getQKnob().slider.getBounds(), c.q) << c.width << "x" << c.height;
        EXPECT_EQ (eq.getKnob (6).slider.getBounds(), c.level) << c.width << "x" << c.height;
        EXPECT_EQ (eq.getBandIconArea (1), c.midIcon) << c.width << "x" << c.height;
    }
}

TEST_F (PanelFixture, DimmingAndEqOffFadeTheRightParts)
{
    auto& eq = makePanel();
    eq.setSize (240, 576);

    auto image = writeSnapshots (eq, "eq_panel_on");
    EXPECT_COLOUR (pixelAt (image, 1.0f, 1.0f), paperColour);
    EXPECT_COLOUR (pixelAt (image, 100.0f, 60.0f), tanColour);   // the first row's separator

    eq.setEqOn (false);
    image = writeSnapshots (eq, "eq_panel_off");
    EXPECT_COLOUR (pixelAt (image, 100.0f, 60.0f), tanColour);   // separators keep full colour

    eq.setDimmed (true);
    EXPECT_TRUE (eq.isDimmed());
    image = writeSnapshots (eq, "eq_panel_dimmed");

    // 0.42 * 255 is 107.1 and alpha is kept as a byte, so half a step of 1/255 is allowed.
    for (int i = 0; i < EqPanel::numBandKnobs; ++i)
        EXPECT_NEAR (eq.getKnob (i).slider.getAlpha(), 0.42f, 0.5f / 255.0f) << i;

    EXPECT_NEAR (eq.getQKnob().caption.getAlpha(), 0.42f, 0.5f / 255.0f);

    eq.setDimmed (false);
    EXPECT_FLOAT_EQ (eq.getKnob (3).valueBox.getAlpha(), 1.0f);
}

TEST_F (PanelFixture, MidCurveNarrowsAsQRises)
{
    auto& eq = makePanel();
    eq.setSize (240, 576);
    const auto icon = eq.getBandIconArea (1);

    // A quarter of the way across, the wide bell is well up and the narrow one
    // lies on its baseline.
    const auto column = icon.getX() + 8;

    // The panel is not rebuilt between the two pictures, so the curve must follow the parameter.
    setQ (0.4f);
    const auto wide = writeSnapshots (eq, "eq_panel_q_wide");
    setQ (4.0f);
    const auto narrow = writeSnapshots (eq, "eq_panel_q_narrow");

    // Scans the top 14 of the icon's 20 rows in that column, leaving out the bottom, where the
    // baseline would look dark for either Q.
    auto darkest = [&] (const juce::Image& image)
    {
        float least = 1.0f;

        for (int y = icon.getY(); y < icon.getY() + 14; ++y)
            least = juce::jmin (least, image.getPixelAt (column, y).getBrightness());

        return least;
    };

    EXPECT_LT (darkest (wide), 0.5f);
    EXPECT_GT (darkest (narrow), 0.9f);
}

TEST (SideTab, ArrowPointsTowardsWhereThePanelGoes)
{
    // The arrow points right when rightSide equals open: a closed tab points to where its panel
    // will appear, an open one to where it will go back.
    const struct { bool rightSide, open; const char* name; bool pointsRight; } cases[] = {
        { false, false, "side_tab_input_closed", true },
        { false, true, "side_tab_input_open", false },
        { true, false, "side_tab_output_closed", false },
        { true, true, "side_tab_output_open", true },
    };

    for (const auto& c : cases)
    {
        SideTab tab (c.rightSide ? "OUTPUT EQ" : "INPUT EQ", c.rightSide);
        tab.setSize (34, 576);
        tab.open = c.open;
        const auto image = writeSnapshots (tab, c.name);

        EXPECT_COLOUR (pixelAt (image, 1.0f, 570.0f), roseColour) << c.name;
        // Near the flat side of the triangle at the left (x 13) or at the right (x 21).
        EXPECT_COLOUR (pixelAt (image, 13.5f, 18.0f), c.pointsRight ? accentColour : roseColour) << c.name;
        EXPECT_COLOUR (pixelAt (image, 20.5f, 18.0f), c.pointsRight ? roseColour : accentColour) << c.name;
    }

    SideTab faded ("INPUT EQ", false);
    faded.setSize (34, 576);
    faded.eqOn = false;
    // Written for viewing; no colour is checked with the EQ off.
    writeSnapshots (faded, "side_tab_input_eq_off");
}
