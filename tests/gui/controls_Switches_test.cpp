/*
 * Draws each switch and button into an image and probes single pixels whose colour tells one state
 * from another, mostly points chosen between a thumb, dot or outline and what surrounds it. States
 * are forced with setToggleState and setState, so these drawing tests need no mouse; sameImage
 * then shows where hover or press must leave a face unchanged. ModeSwitchTest goes further and
 * sends mouse presses to a switch attached to a real processor parameter, counting the gestures
 * the host would see.
 */
#include "controls/BypassButton.h"
#include "controls/CleanLookAndFeel.h"
#include "controls/EqSwitch.h"
#include "controls/ModeSwitch.h"
#include "controls/PillSwitch.h"
#include "controls/ResetButton.h"
#include "controls/UiFont.h"
#include "tests/gui/controls_TestSupport.h"

using ComponentSnapshot::pixelAt;
using ComponentSnapshot::writeSnapshots;

namespace
{
    // Bounds are compared first, which also keeps getPixelAt inside both images. The match is
    // exact, with no tolerance, because both images are rendered the same way in the same run.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST (PillSwitch, ShrinksTheAreaByHalfItsOutline)
{
    // The outline is 0.08 of the height but at least 1.5, and half of it comes off each side: 22
    // high gives 1.76, so 0.88 per side and 40 - 1.76 = 38.24 wide. In the last case 1 - 1.5 would
    // be -0.5 and is held at 0.
    const struct { juce::Rectangle<float> in, out; } cases[] = {
        { { 0.0f, 0.0f, 40.0f, 22.0f }, { 0.88f, 0.88f, 38.24f, 20.24f } },   // 0.08 of the height
        { { 10.0f, 5.0f, 28.0f, 16.0f }, { 10.75f, 5.75f, 26.5f, 14.5f } },   // at least 1.5 thick
        { { 0.0f, 0.0f, 1.0f, 1.0f }, { 0.75f, 0.75f, 0.0f, 0.0f } },         // never below zero
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        // A copy, because drawPillSwitch shrinks the rectangle it is given.
        auto area = c.in;
        drawPillSwitch (g, area, true);

        EXPECT_NEAR (area.getX(), c.out.getX(), 1e-4) << c.in.toString();
        EXPECT_NEAR (area.getY(), c.out.getY(), 1e-4) << c.in.toString();
        EXPECT_NEAR (area.getWidth(), c.out.getWidth(), 1e-4) << c.in.toString();
        EXPECT_NEAR (area.getHeight(), c.out.getHeight(), 1e-4) << c.in.toString();
    }
}

TEST (ToggleButton, PillSitsRightOfTheCentredTextAndIgnoresHoverAndPress)
{
    CleanLookAndFeel lookAndFeel;
    juce::ToggleButton button ("AUTO GAIN");
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (116, 40);

    const auto textWidth = juce::GlyphArrangement::getStringWidth (juce::Font (makeUiFont (18.0f)), "AUTO GAIN");
    // 51 is a gap of 11 plus a pill 40 wide, and text and pill are centred together. A text 60
    // wide would make 111, start at 2.5 and put the middle of the pill at 2.5 + 111 - 20 = 93.5.
    const auto contentWidth = textWidth + 51.0f;
    const auto pillCentre = juce::Point<float> ((116.0f - contentWidth) / 2.0f + contentWidth - 20.0f, 8.0f + 12.0f);

    for (auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = writeSnapshots (button, on ? "toggle_on" : "toggle_off", paperColour);

        // The thumb sits at the right end when on, so the middle of the pill
        // shows the fill (on) or the paper through the outline (off).
        EXPECT_COLOUR (pixelAt (image, pillCentre.x, pillCentre.y), on ? accentColour : paperColour);
        // The thumb: white at the right end when on, brown at the left when off.
        if (on)
            EXPECT_COLOUR (pixelAt (image, pillCentre.x + 9.0f, pillCentre.y), juce::Colours::white);
        else
            EXPECT_COLOUR (pixelAt (image, pillCentre.x - 9.0f, pillCentre.y), accentColour);

        button.setState (juce::Button::buttonOver);
        const auto hovered = ComponentSnapshot::snapshotComponent (button, 1.0f);
        button.setState (juce::Button::buttonDown);
        const auto pressed = ComponentSnapshot::snapshotComponent (button, 1.0f);
        button.setState (juce::Button::buttonNormal);
        const auto normal = ComponentSnapshot::snapshotComponent (button, 1.0f);
        EXPECT_TRUE (sameImage (hovered, normal));
        EXPECT_TRUE (sameImage (pressed, normal));
    }

    // Without text the switch still draws, centred with its 11-pixel gap.
    button.setButtonText ({});
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = writeSnapshots (button, "toggle_empty_text", paperColour);
    // The content is now 51 wide and starts at 32.5; the middle of the pill is 11 + 20 further
    // right, at 63.5.
    EXPECT_COLOUR (pixelAt (image, (116.0f - 51.0f) / 2.0f + 31.0f, 20.0f), accentColour);

    button.setLookAndFeel (nullptr);
}

class ModeSwitchTest : public ::testing::Test
{
protected:
    ModeSwitchTest() { modeSwitch.setSize (134, 112); }

    // Sends only the press and no release, so the switch must act on mouse down.
    void clickAt (int y)
    {
        modeSwitch.mouseDown (ControlsTesting::mouseAt (modeSwitch, { 20.0f, (float) y }));
    }

    // The order matters: mode refers to a parameter held by processor, and modeSwitch is built
    // from mode, so the switch is destroyed before the processor.
    RudoZedProcessor processor;
    juce::RangedAudioParameter& mode { ControlsTesting::parameter (processor, "mode") };
    ModeSwitch modeSwitch { mode };
};

TEST_F (ModeSwitchTest, RowFromY)
{
    // Rows are 112 / 3 = 37 pixels high in whole numbers, so y 36 is row 0, 37 is row 1 and 74 is
    // row 2. The remainder pixel at 111 and positions beyond either end go to the nearest row.
    // Heights under 3 give a row height of 0, which must not be divided by.
    const struct { int y, height, row; } cases[] = {
        { 0, 112, 0 }, { 36, 112, 0 },
        { 37, 112, 1 },                  // on the boundary: the lower row
        { 73, 112, 1 }, { 74, 112, 2 },
        { 111, 112, 2 },                 // the bottom pixel, where y / 37 is 3
        { 112, 112, 2 }, { -4, 112, 0 },
        { 110, 111, 2 }, { 37, 111, 1 },
        { 1, 2, 0 }, { 0, 0, 0 },        // too short to have rows
    };

    for (const auto& c : cases)
        EXPECT_EQ (ModeSwitch::rowForY (c.y, c.height), c.row) << c.y << " of " << c.height;
}

TEST_F (ModeSwitchTest, EachClickIsOneGestureAndTheSelectedRowSendsNothing)
{
    EXPECT_EQ (modeSwitch.getSelectedIndex(), 0);
    ControlsTesting::GestureCounter counter (mode);

    clickAt (111);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.values, 1);
    EXPECT_EQ (juce::roundToInt (mode.convertFrom0to1 (mode.getValue())), 2);
    EXPECT_EQ (modeSwitch.getSelectedIndex(), 2);

    // 80 / 37 is row 2 again, which is already selected, so the counts stay as they were.
    clickAt (80);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.values, 1);

    clickAt (40);
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (modeSwitch.getSelectedIndex(), 1);

    // The host moves it; the switch follows through the attachment.
    mode.setValueNotifyingHost (mode.convertTo0to1 (0.0f));
    // Read straight after the change, so the switch has to follow within the call itself.
    EXPECT_EQ (modeSwitch.getSelectedIndex(), 0);
}

TEST_F (ModeSwitchTest, ShowsExactlyOneSwitchOn)
{
    const auto rowHeight = 112.0f / 3.0f;

    for (int selected = 0; selected < 3; ++selected)
    {
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) selected));
        const auto image = writeSnapshots (modeSwitch, "mode_switch_" + ModeSwitch::rowLabels[selected].toLowerCase(), paperColour);

        // All three rows are probed for each selection, so a switch left on from the previous pass
        // is caught. x 20 lies in the part of a pill that shows its fill when on and the
        // background when off.
        for (int row = 0; row < 3; ++row)
            EXPECT_COLOUR (pixelAt (image, 20.0f, rowHeight * ((float) row + 0.5f)), row == selected ? accentColour : paperColour)
                << "selected " << selected << ", row " << row;
    }

    modeSwitch.setSize (30, 112);
    writeSnapshots (modeSwitch, "mode_switch_narrow", paperColour);
}

TEST (BypassButton, FaceShowsTheStateAndOnlyPressingChangesItsSize)
{
    BypassButton button;
    button.setSize (448, 60);
    EXPECT_EQ (button.getButtonText(), "On/Off");

    // A toggle state of true means bypassed, so the filled face belongs to false. Pressing changes
    // only the edge pixel: the body shrinks by 1.5 on each side and x 1.5 becomes paper.
    const struct { bool bypassed; juce::Button::ButtonState state; const char* name; juce::Colour face, edge; } cases[] = {
        { false, juce::Button::buttonNormal, "bypass_active", accentColour, accentColour },
        { true, juce::Button::buttonNormal, "bypass_bypassed", paperColour, accentColour },
        { false, juce::Button::buttonDown, "bypass_pressed", accentColour, paperColour },
        { true, juce::Button::buttonDown, "bypass_bypassed_pressed", paperColour, paperColour },
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.bypassed, juce::dontSendNotification);
        button.setState (c.state);
        const auto image = writeSnapshots (button, c.name, paperColour);

        EXPECT_COLOUR (pixelAt (image, 30.0f, 30.0f), c.face) << c.name;
        // The outline of the normal body covers x 1 ... 4; pressed, 2.5 ... 5.5.
        EXPECT_COLOUR (pixelAt (image, 1.5f, 30.0f), c.edge) << c.name;
    }

    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonNormal);
    const auto normal = ComponentSnapshot::snapshotComponent (button, 1.0f);
    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (sameImage (ComponentSnapshot::snapshotComponent (button, 1.0f), normal));
}

TEST (ResetButton, IdleAndArmedFacesAndThePressedDot)
{
    ResetButton button;
    button.setSize (84, 60);
    EXPECT_EQ (button.getName(), "RESET");
    const juce::Point<float> centre (42.0f, 18.0f);

    // nearCentre is a point that the idle dot covers and the smaller pressed dot does not; face is
    // a point outside both.
    const struct { bool armed; juce::Button::ButtonState state; const char* name; juce::Colour face, nearCentre; } cases[] = {
        { false, juce::Button::buttonNormal, "reset_idle", paperColour, accentColour },
        { true, juce::Button::buttonNormal, "reset_armed", roseColour, accentColour },
        { false, juce::Button::buttonDown, "reset_idle_pressed", paperColour, paperColour },
        { true, juce::Button::buttonDown, "reset_armed_pressed", roseColour, roseColour },
    };

    for (const auto& c : cases)
    {
        button.undoArmed = c.armed;
        button.setState (c.state);
        const auto image = writeSnapshots (button, c.name, paperColour);

        EXPECT_COLOUR (pixelAt (image, centre.x, centre.y - 6.5f), c.face) << c.name;
        EXPECT_COLOUR (pixelAt (image, centre.x, centre.y), accentColour) << c.name;
        // The dot is 7.6 across, 5.6 while pressed: at twice the size a pixel
        // 3 to 3.5 from the centre tells them apart.
        const auto large = ComponentSnapshot::snapshotComponent (button, 2.0f);
        // At twice the size the pixel at y 14.6 spans 14.5 ... 15, inside a radius of 3.8 but
        // outside 2.8. At normal size it would span 14 ... 15 and be blended by the edge of the
        // larger dot.
        EXPECT_COLOUR (pixelAt (large, centre.x + 0.1f, centre.y - 3.4f, 2.0f), c.nearCentre) << c.name;
    }

    // Shorter than its text band: the circle is centred on the top edge.
    button.undoArmed = false;
    button.setState (juce::Button::buttonNormal);
    button.setSize (84, 20);
    const auto image = writeSnapshots (button, "reset_short", paperColour);
    EXPECT_COLOUR (pixelAt (image, 42.0f, 0.0f), accentColour);
}

TEST (EqSwitch, ClickTogglesAndThePillFollows)
{
    EqSwitch eqSwitch ("Input EQ on");
    eqSwitch.setSize (34, 34);
    EXPECT_EQ (eqSwitch.getName(), "Input EQ on");
    EXPECT_FALSE (eqSwitch.getMouseClickGrabsKeyboardFocus());

    eqSwitch.setToggleState (true, juce::dontSendNotification);
    auto image = writeSnapshots (eqSwitch, "eq_switch_on", roseColour);
    EXPECT_COLOUR (pixelAt (image, 12.0f, 17.0f), accentColour);

    // Clicking is checked through this flag, which makes JUCE flip the toggle state on a click;
    // the states themselves are set directly.
    EXPECT_TRUE (eqSwitch.getClickingTogglesState());
    eqSwitch.setToggleState (false, juce::dontSendNotification);

    image = writeSnapshots (eqSwitch, "eq_switch_off", roseColour);
    EXPECT_COLOUR (pixelAt (image, 17.0f, 17.0f), roseColour);
}
