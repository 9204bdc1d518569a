/*
 * Checks the knob helpers: layout, binding to a parameter, dimming, the text field in the value
 * box and finally the drawn arc. Layout and dimming are tested on a bare Knob, which shows that
 * they need no parameter. The other tests call setupKnob with a real processor's parameter state,
 * then move the parameter or the slider and read the result at the other end. KnobHost supplies
 * the background and size that the arc test needs for its snapshots.
 */
#include "controls/CleanLookAndFeel.h"
#include "controls/Knob.h"
#include "controls/UiFont.h"
#include "tests/gui/controls_TestSupport.h"

using ControlsTesting::parameter;

namespace
{
    // A paper-coloured stand-in for the view, holding one knob at a size the
    // view uses.
    struct KnobHost : juce::Component
    {
        KnobHost (RudoZedProcessor& processor, const juce::String& id, ValueKind kind)
        {
            setupKnob (knob, *this, processor.parameterState, id, id.toUpperCase(), &lookAndFeel, kind, 20.0f);
            setSize (152, 168);
            // Needs the size set just before: the local bounds are empty until then.
            layoutKnob (knob, getLocalBounds(), 118, 26, 22);
        }

        // The slider lets go of lookAndFeel before either is destroyed; the members' order, with
        // knob last, also ends the knob first.
        ~KnobHost() override { knob.slider.setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (paperColour); }

        CleanLookAndFeel lookAndFeel;
        Knob knob;
    };

    juce::Rectangle<int> r (int x, int y, int w, int h) { return { x, y, w, h }; }
}

TEST (LayoutKnob, StacksKnobValueAndCaptionInTheArea)
{
    // Parts are stacked from the top, each taking what is left: in the fifth case 130 - 100 - 20
    // leaves 10 of the 20 asked for the caption. The slider is centred, 28 + (152 - 118) / 2 = 45
    // in the first case, and the value box is at most 126 wide here, 28 + (152 - 126) / 2 = 41.
    const struct
    {
        juce::Rectangle<int> area;
        int knobSize, valueHeight, captionHeight;
        juce::Rectangle<int> slider, box, caption;
    } cases[] = {
        // The main row's knobs.
        { r (28, 20, 152, 168), 118, 26, 22, r (45, 20, 118, 118), r (41, 138, 126, 26), r (28, 164, 152, 22) },
        // The gate's release knob: the box takes the area's width.
        { r (148, 200, 56, 54), 26, 15, 13, r (163, 200, 26, 26), r (148, 226, 56, 15), r (148, 241, 56, 13) },
        // Too short: the knob keeps its size centred in the height it gets,
        // the box is centred on the empty remainder, the caption gets nothing.
        { r (10, 10, 100, 60), 84, 23, 21, r (18, -2, 84, 84), r (10, 59, 100, 23), r (10, 70, 100, 0) },
        // Narrower than the knob: it overhangs both sides.
        { r (0, 0, 40, 100), 50, 20, 10, r (-5, 0, 50, 50), r (0, 50, 40, 20), r (0, 70, 40, 10) },
        // Room for the value but only part of the caption.
        { r (0, 0, 200, 130), 100, 20, 20, r (50, 0, 100, 100), r (37, 100, 126, 20), r (0, 120, 200, 10) },
        // The EQ panel's Q knob: no value height.
        { r (122, 209, 34, 49), 34, 0, 15, r (122, 209, 34, 34), r (122, 243, 34, 0), r (122, 243, 34, 15) },
    };

    for (const auto& c : cases)
    {
        Knob knob;
        layoutKnob (knob, c.area, c.knobSize, c.valueHeight, c.captionHeight);

        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.area.toString();
        EXPECT_EQ (knob.valueBox.getBounds(), c.box) << c.area.toString();
        EXPECT_EQ (knob.caption.getBounds(), c.caption) << c.area.toString();
    }
}

TEST (SetupKnob, ArcOriginFollowsTheParameter)
{
    RudoZedProcessor processor;
    juce::Component parent;

    // arcFrom is the share of the travel where the arc starts. For volume that is 0 dB, 36 of 48
    // dB up, so 0.75. A range that merely ends at 0, as the gate's does, gets no property, while
    // both Q knobs start in the middle though Q never reaches 0.
    const struct { const char* id; bool present; double arcFrom; } cases[] = {
        { "fuzz", false, 0 },
        { "tone", true, 0.5 },
        { "volume", true, 0.75 },       // 0 dB on -36 ... +12
        { "inLowGain", true, 0.5 },
        { "outLevel", true, 0.5 },
        { "inMidQ", true, 0.5 },
        { "outMidQ", true, 0.5 },
        { "gate", false, 0 },           // -96 ... 0 does not span 0
        { "gateFloor", false, 0 },
        { "inLowFreq", false, 0 },
    };

    for (const auto& c : cases)
    {
        Knob knob;
        // The kind is decibel for each id, frequencies included, so the origin has to come from
        // the parameter and not from the kind.
        setupKnob (knob, parent, processor.parameterState, c.id, "X", nullptr, ValueKind::decibel, 15.0f);
        const auto& props = knob.slider.getProperties();

        // Presence is checked on its own because a missing property would read as 0.
        EXPECT_EQ (props.contains ("arcFrom"), c.present) << c.id;

        if (c.present)
        {
            EXPECT_NEAR ((double) props["arcFrom"], c.arcFrom, 1e-6) << c.id;
        }

        parent.removeAllChildren();
    }
}

TEST (SetupKnob, ConfiguresItsPartsAndReturnsToTheDefault)
{
    RudoZedProcessor processor;
    juce::Component parent;
    Knob knob;
    setupKnob (knob, parent, processor.parameterState, "outHighFreq", "FREQ", nullptr, ValueKind::frequency, 15.0f);

    EXPECT_EQ (parent.getNumChildComponents(), 3);
    EXPECT_EQ (knob.valueBox.getComponentID(), "value:outHighFreq");
    EXPECT_EQ (knob.caption.getText(), "FREQ");
    EXPECT_FLOAT_EQ (knob.caption.getFont().getHeight(), 15.0f);
    // Two above the caption's 15; the release knob's 11 gives 13 in the same way.
    EXPECT_FLOAT_EQ (knob.valueBox.getFont().getHeight(), 17.0f);
    // Both start as true, so a getter that wrote nothing would fail the test.
    bool takesClicks = true, childrenTakeClicks = true;
    knob.caption.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTakeClicks);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_NE (knob.attachment, nullptr);
    EXPECT_EQ (knob.valueBox.getText(), "5.00 kHz");

    // Double-click and Alt-click both go to the parameter's own default.
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), 5000.0);

    // Moved away from the default first; otherwise the click could do nothing and still pass.
    auto& p = parameter (processor, "outHighFreq");
    p.setValueNotifyingHost (p.convertTo0to1 (12000.0f));
    EXPECT_EQ (knob.valueBox.getText(), "12.0 kHz");

    knob.slider.mouseDown (ControlsTesting::mouseAt (knob.slider, { 1.0f, 1.0f }, juce::ModifierKeys::altModifier));
    knob.slider.mouseUp (ControlsTesting::mouseAt (knob.slider, { 1.0f, 1.0f }, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), 5000.0f);
}

TEST (SetupKnob, UnknownParameterLeavesTheKnobWorkingButUnbound)
{
    RudoZedProcessor processor;
    juce::Component parent;
    Knob knob;
    setupKnob (knob, parent, processor.parameterState, "noSuchThing", "X", nullptr, ValueKind::decibel, 15.0f);

    EXPECT_EQ (knob.attachment, nullptr);
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());

    // The synchronous notification runs the slider's callback before setValue returns, so the box
    // can be read on the next line without a message loop.
    knob.slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueBox.getText(), knob.slider.getTextFromValue (3.0));
}

TEST (SetKnobDimmed, DimsAllThreeParts)
{
    Knob knob;

    for (auto dimmed : { true, false })
    {
        setKnobDimmed (knob, dimmed);
        // Components keep their alpha in a byte.
        const auto expected = dimmed ? 0.42f : 1.0f;
        EXPECT_NEAR (knob.slider.getAlpha(), expected, 0.5f / 255.0f);
        EXPECT_NEAR (knob.valueBox.getAlpha(), expected, 0.5f / 255.0f);
        EXPECT_NEAR (knob.caption.getAlpha(), expected, 0.5f / 255.0f);
    }
}

TEST (ValueBox, TextFieldStaysBetween16PixelsAndTheBoxWidth)
{
    RudoZedProcessor processor;
    juce::Component parent;
    Knob knob;
    // The release knob's 13-pixel value font makes a lone digit narrower than 16 pixels.
    setupKnob (knob, parent, processor.parameterState, "gateRelease", "REL", nullptr, ValueKind::release, 11.0f);
    parent.setSize (100, 100);
    layoutKnob (knob, { 0, 0, 56, 54 }, 26, 15, 13);

    knob.valueBox.showEditor();
    // The label owns the editor and deletes it when editing ends, so editor is valid until
    // hideEditor at the end of the test.
    auto* editor = knob.valueBox.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // The label's select-all is cleared: typing appends.
    EXPECT_EQ (editor->getText(), "120 ms");
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    EXPECT_EQ (editor->getCaretPosition(), 6);

    // The field's change callback arrives as a message; run it in place.
    auto typeText = [editor] (const juce::String& text)
    {
        // Set without a notification, so the callback runs once, by the direct call below, and not
        // again when messages are handled.
        editor->setText (text, false);
        ASSERT_NE (editor->onTextChange, nullptr);
        editor->onTextChange();
    };

    // The field is the text width rounded up plus 8, held between 16 and the box's 56 and centred:
    // at 16 wide it starts at 20.
    EXPECT_EQ (editor->getWidth(), (int) std::ceil (juce::GlyphArrangement::getStringWidth (editor->getFont(), "120 ms")) + 8);

    typeText ("");
    EXPECT_EQ (editor->getWidth(), 16);
    EXPECT_EQ (editor->getX(), (56 - 16) / 2);

    typeText ("1");
    EXPECT_EQ (editor->getWidth(), 16);

    typeText ("12345678901234");
    EXPECT_EQ (editor->getWidth(), 56);
    EXPECT_EQ (editor->getX(), 0);
    EXPECT_EQ (editor->getHeight(), 15);

    // At most 16 characters can be typed.
    editor->setText ("", true);
    editor->insertTextAtCaret ("12345678901234567890");
    EXPECT_EQ (editor->getText().length(), 16);

    // true discards the typed digits, so the parameter is left alone.
    knob.valueBox.hideEditor (true);
}

TEST (KnobDrawing, ArcRunsFromItsOriginToTheValueForEveryKind)
{
    RudoZedProcessor processor;

    const struct { const char* id; ValueKind kind; const char* name; } knobs[] = {
        { "fuzz", ValueKind::percent, "percent" },
        { "tone", ValueKind::percent, "percent_centred" },
        { "volume", ValueKind::decibel, "decibel" },
        { "gate", ValueKind::threshold, "threshold" },
        { "inHighFreq", ValueKind::frequency, "frequency" },
        { "gateRelease", ValueKind::release, "release" },
        { "gateFloor", ValueKind::floor, "floor" },
        { "inMidQ", ValueKind::decibel, "q" },
    };

    for (const auto& k : knobs)
    {
        KnobHost host (processor, k.id, k.kind);
        auto& p = parameter (processor, k.id);
        auto& slider = host.knob.slider;
        const auto bounds = slider.getBounds().toFloat();
        const auto size = bounds.getWidth();
        // For the 118-pixel slider, 0.052 * 118 is 6.1, so the radius is (118 - 6.1) / 2 - 0.5,
        // about 55.4.
        const auto arcRadius = (size - 0.052f * size) / 2.0f - 0.5f;
        const auto origin = (float) (double) slider.getProperties().getWithDefault ("arcFrom", 0.0);

        // The centre line of the arc at a proportion of the travel.
        auto arcPoint = [&] (float proportion)
        {
            // Angles run clockwise from twelve o'clock: 1.2 pi is lower left, 2.8 pi lower right,
            // and a proportion of 0.5 gives 2 pi, the top.
            const auto angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * proportion);
            return bounds.getCentre() + juce::Point<float> (arcRadius * std::sin (angle), -arcRadius * std::cos (angle));
        };

        const struct { const char* name; float proportion; } positions[] = {
            { "min", 0.0f }, { "origin", origin }, { "max", 1.0f }
        };

        for (const auto& pos : positions)
        {
            // Without an origin of its own a knob's arc starts at its minimum.
            if (&pos == &positions[1] && ! slider.getProperties().contains ("arcFrom"))
                continue;

            // A Q knob runs from Q 4 at the left to 0.4 at the right.
            p.setValueNotifyingHost (pos.proportion);
            const auto image = ComponentSnapshot::writeSnapshots (host, juce::String ("knob_") + k.name + "_" + pos.name);
            // Read back from the slider because the parameter's position and the slider's need not
            // match, as with steps or a reversed range.
            const auto shown = (float) slider.valueToProportionOfLength (slider.getValue());

            EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, 1.0f, 1.0f), paperColour) << k.name;

            // At the origin the arc has no length, so probes along the travel must show paper.
            if (std::abs (shown - origin) < 0.001f)
            {
                for (auto probe : { 0.1f, 0.5f, 0.9f })
                {
                    const auto at = arcPoint (probe);
                    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, at.x, at.y), paperColour) << k.name << " " << pos.name << " " << probe;
                }
            }
            else
            {
                // Halfway along the arc, on either side of the origin: volume at maximum is probed
                // at (1 + 0.75) / 2 = 0.875, at minimum at 0.375.
                const auto at = arcPoint ((shown + origin) / 2.0f);
                EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, at.x, at.y), inkColour) << k.name << " " << pos.name;
            }
        }
    }
}
