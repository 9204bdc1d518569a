/*
 * Sends key presses and clicks to the editor through a DesktopEditor window, then checks which
 * control has the focus, what the parameters read and whether the focus ring is drawn. Small
 * helpers name the focused component, record the stops of repeated Tabs, or Tab until a given
 * control is reached, and the tests build on them. JUCE keeps one keyboard focus for the whole
 * process, so walks that must begin at the first stop clear it beforehand. Parameter values and
 * panel states that decide which controls are visible are set on the processor before its window
 * is created.
 */
#include "tests/gui/support/DesktopEditor.h"
#include "tests/gui/controls_TestSupport.h"

using namespace EditorTesting;

// The editor driven from the keyboard in a real window: key presses enter
// through the peer and go to the focused control, as a player's would.
namespace
{
    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // Takes plain modifier flags, so a case can pass ModifierKeys::shiftModifier as it is. The
    // text character is 0 because these keys type nothing.
    juce::KeyPress key (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0); }

    // What the focus rests on, by a name a reader recognises.
    juce::String focusName (RudoZedView& v)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr)
            return "nothing";

        // Knobs are matched by their slider, not by the whole knob or its value box. Focus left
        // inside a text box therefore falls through to "other" and cannot be mistaken for the knob
        // itself.
        const std::pair<juce::Component*, const char*> named[] = {
            { &v.fuzzKnob.slider, "FUZZ" }, { &v.toneKnob.slider, "TONE" }, { &v.volumeKnob.slider, "VOLUME" },
            { &v.gateKnob.slider, "GATE" }, { &v.releaseKnob.slider, "REL" }, { &v.floorKnob.slider, "FLOOR" },
            { &v.mixKnob.slider, "MIX" }, { &v.autoGainButton, "AUTO GAIN" }, { &v.modeSwitch, "MODE" },
            { &v.resetButton, "RESET" }, { &v.bypassButton, "BYPASS" },
            { &v.inputEqSwitch, "IN EQ ON" }, { &v.inputTab, "IN TAB" },
            { &v.outputEqSwitch, "OUT EQ ON" }, { &v.outputTab, "OUT TAB" },
        };

        for (const auto& [component, name] : named)
            if (component == focused)
                return name;

        // A band knob is named by side and index, such as "in 3". Q is reached through its own
        // getter and has no index, so it is tested separately and becomes "in Q".
        for (auto* panel : { &v.inputEqPanel, &v.outputEqPanel })
        {
            const juce::String side = panel == &v.inputEqPanel ? "in " : "out ";

            if (focused == &panel->getQKnob().slider)
                return side + "Q";

            for (int i = 0; i < EqPanel::numBandKnobs; ++i)
                if (focused == &panel->getKnob (i).slider)
                    return side + juce::String (i);
        }

        // An unlisted component gives its own name, so a failed comparison shows where the focus
        // went and not merely that it missed.
        return "other: " + focused->getName();
    }

    // Records the focus after each press, so the starting point is not in the list: from FUZZ, two
    // Tabs give TONE, VOLUME.
    juce::StringArray tabThrough (DesktopEditor& window, int count, const juce::KeyPress& step = tab)
    {
        juce::StringArray visited;

        for (int i = 0; i < count; ++i)
        {
            window.press (step);
            visited.add (focusName (window.getView()));
        }

        return visited;
    }

    struct OrderCase
    {
        const char* name;
        // gateOn sets the gate to -50 dB, which adds REL and FLOOR to the order. The other two
        // become the stored open states of the EQ panels.
        bool gateOn, inputOpen, outputOpen;
        const char* order;   // from nothing focused, one name per Tab, wrapping at the end
    };

    class FocusOrder : public ::testing::TestWithParam<OrderCase> {};
}

TEST_P (FocusOrder, TabFollowsTheLayoutAndSkipsHiddenControls)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::inputEqOpen, c.inputOpen, nullptr);
    processor.parameterState.state.setProperty (StateProperties::outputEqOpen, c.outputOpen, nullptr);

    if (c.gateOn)
        setFromHost (processor, ParameterIds::gate, -50.0f);

    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    // Without this, the first Tab would start from whatever took the focus when the window opened,
    // and the whole list would be shifted.
    juce::Component::unfocusAllComponents();

    const auto expected = juce::StringArray::fromTokens (c.order, ",", "");
    // One press more than there are stops, to prove the wrap: 13 names take 14 presses, and the
    // last must land on FUZZ again.
    auto forward = tabThrough (window, expected.size() + 1);
    EXPECT_EQ (forward.joinIntoString (","), expected.joinIntoString (",") + "," + expected[0]);

    // Shift+Tab walks back the same way, from the first stop round to the last and on.
    auto backward = tabThrough (window, expected.size(), shiftTab);
    // The forward walk ended on the first stop, so the first Shift+Tab lands on the last one. The
    // plain reversed list is thus the right expectation, with no rotation, and the walk finishes
    // on FUZZ.
    auto reversed = expected;
    std::reverse (reversed.begin(), reversed.end());
    EXPECT_EQ (backward.joinIntoString (","), reversed.joinIntoString (","));
}

INSTANTIATE_TEST_SUITE_P (Editor, FocusOrder, ::testing::Values (
    OrderCase { "panelsClosedGateOff", false, false, false,
                "FUZZ,TONE,VOLUME,GATE,MIX,AUTO GAIN,MODE,RESET,BYPASS,IN EQ ON,IN TAB,OUT EQ ON,OUT TAB" },
    OrderCase { "gateOnShowsReleaseAndFloor", true, false, false,
                "FUZZ,TONE,VOLUME,GATE,REL,FLOOR,MIX,AUTO GAIN,MODE,RESET,BYPASS,IN EQ ON,IN TAB,OUT EQ ON,OUT TAB" },
    OrderCase { "openPanelsFollowTheirTabsRowByRow", false, true, true,
                "FUZZ,TONE,VOLUME,GATE,MIX,AUTO GAIN,MODE,RESET,BYPASS,"
                "IN EQ ON,IN TAB,in 0,in 1,in 2,in Q,in 3,in 4,in 5,in 6,"
                "OUT EQ ON,OUT TAB,out 0,out 1,out 2,out Q,out 3,out 4,out 5,out 6" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A single Tab has two jobs here: it ends the edit as Enter would, and it moves the focus from the
// box to the next knob's slider.
TEST (EditorKeyboard, TabFromAValueBoxBeingEditedCommitsItAndGoesOnToTheNextKnob)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();

    window.click (window.centreOf (view.fuzzKnob.valueBox));
    ASSERT_TRUE (view.fuzzKnob.valueBox.isBeingEdited());
    // Selects the shown text so that the digits replace it; otherwise they would be added to it.
    // The box works in percent, so 45 is stored as 0.45.
    window.press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    window.type ("45");
    window.press (tab);

    EXPECT_FALSE (view.fuzzKnob.valueBox.isBeingEdited());
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.45f, 1.0e-6f);
    EXPECT_EQ (focusName (view), "TONE");
    EXPECT_FALSE (view.toneKnob.valueBox.isBeingEdited()) << "a knob, not its box, takes the focus";
}

namespace
{
    // The colour a snapshot of the editor shows where the ring around FUZZ would be.
    juce::Colour pixelOnFuzzRing (DesktopEditor& window)
    {
        auto& slider = window.getView().fuzzKnob.slider;
        // These bounds are used directly as picture coordinates, which relies on the window being
        // open at scale 1, where one view unit is one pixel. At another scale the sampled point
        // would miss the ring.
        const auto bounds = slider.getBounds().toFloat();
        // The ring's line runs 1.5 units outside the knob's square, 1.5 wide.
        const auto onRing = bounds.getCentre().withY (bounds.getY() - 1.5f);
        const auto image = window.getEditor().createComponentSnapshot (window.getEditor().getLocalBounds(), true, 1.0f);
        // The casts round down to the pixel that contains the point.
        return image.getPixelAt ((int) onRing.x, (int) onRing.y);
    }
}

TEST (EditorKeyboard, TheFocusRingAppearsWithTheKeyboardAndGoesWithTheMouse)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    juce::Component::unfocusAllComponents();
    MessagePump::runFor (20);

    // The baseline: with nothing focused this pixel shows bare background, so the hot colour found
    // later must come from the ring.
    EXPECT_COLOUR (pixelOnFuzzRing (window), paperColour);

    window.press (tab);
    ASSERT_EQ (focusName (view), "FUZZ");
    ASSERT_TRUE (view.keyboardFocus->isRingShown());
    EXPECT_COLOUR (pixelOnFuzzRing (window), hotColour);
    ComponentSnapshot::writeSnapshot (window.getEditor(), "editor-focus-ring", 1.0f);

    // A click on the background takes the ring away; the knob keeps the focus.
    window.click (window.inWindow (view, { 300.0f, 345.0f }));
    EXPECT_FALSE (view.keyboardFocus->isRingShown());
    EXPECT_EQ (focusName (view), "FUZZ");
    EXPECT_COLOUR (pixelOnFuzzRing (window), paperColour);

    // An arrow key brings it back with the step it makes.
    window.press (key (juce::KeyPress::upKey));
    EXPECT_TRUE (view.keyboardFocus->isRingShown());
    EXPECT_COLOUR (pixelOnFuzzRing (window), hotColour);
}

namespace
{
    // Tabs from nothing focused until `target` holds the focus.
    bool tabTo (DesktopEditor& window, juce::Component& target)
    {
        // Starting from no focus means the target is always reached by the keyboard, even if it
        // already had the focus from a click. Tests that need a visible ring depend on that.
        juce::Component::unfocusAllComponents();

        // The limit keeps an unreachable target from looping forever. 40 presses exceed the
        // longest order listed for FocusOrder, 29 stops with both panels open, so a reachable
        // control is found within one round.
        for (int i = 0; i < 40 && ! target.hasKeyboardFocus (false); ++i)
            window.press (tab);

        // False as the argument means a focused child does not count, so a knob whose text box has
        // the focus is not a match.
        return target.hasKeyboardFocus (false);
    }

    struct ButtonCase
    {
        const char* name;
        // A function and not a reference, because the view does not exist until the test has
        // opened its window.
        juce::Component& (*target) (RudoZedView&);
        juce::KeyPress key;
        // True while the control is away from its starting state. The test needs it false at
        // first, true after the key and false again once a click has switched the control back.
        bool (*changed) (RudoZedProcessor&, RudoZedView&);
    };

    class FocusedButton : public ::testing::TestWithParam<ButtonCase> {};
}

TEST_P (FocusedButton, ActsOnReturnOrSpaceOnlyWhileItsFocusIsShown)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    auto& target = c.target (view);

    ASSERT_TRUE (tabTo (window, target));
    ASSERT_TRUE (view.keyboardFocus->isRingShown());
    window.press (c.key);
    MessagePump::runFor (20);   // a key click is delivered as a message
    EXPECT_TRUE (c.changed (processor, view)) << "shown focus: the key acts";

    // Put back by the mouse, which also takes the ring and the focus away;
    // high enough up that a tab's click misses the meter in its column.
    window.click (window.inWindow (target, { target.getWidth() / 2.0f, juce::jmin (target.getHeight() / 2.0f, 150.0f) }));
    // The second half must begin from the starting state, or a key that wrongly acted could not be
    // told from the first press.
    ASSERT_FALSE (c.changed (processor, view));
    EXPECT_FALSE (view.keyboardFocus->isRingShown());
    EXPECT_FALSE (target.hasKeyboardFocus (false));

    // Both keys are tried whichever one the case uses, since neither may act without a shown
    // focus.
    for (const auto& k : { enter, space })
        window.press (k);

    // A key click arrives as a message, so checking straight away would pass even if one were
    // still waiting in the queue.
    MessagePump::runFor (20);
    EXPECT_FALSE (c.changed (processor, view)) << "no shown focus: the keys change nothing";
}

INSTANTIATE_TEST_SUITE_P (Editor, FocusedButton, ::testing::Values (
    ButtonCase { "autoGainOnReturn", [] (RudoZedView& v) -> juce::Component& { return v.autoGainButton; }, enter,
                 [] (RudoZedProcessor& p, RudoZedView&) { return realValue (p, ParameterIds::autogain) < 0.5f; } },
    ButtonCase { "bypassOnSpace", [] (RudoZedView& v) -> juce::Component& { return v.bypassButton; }, space,
                 [] (RudoZedProcessor& p, RudoZedView&) { return realValue (p, ParameterIds::bypass) > 0.5f; } },
    ButtonCase { "inputTabOnReturn", [] (RudoZedView& v) -> juce::Component& { return v.inputTab; }, enter,
                 [] (RudoZedProcessor&, RudoZedView& v) { return v.inputEqOpen; } },
    ButtonCase { "outputEqSwitchOnSpace", [] (RudoZedView& v) -> juce::Component& { return v.outputEqSwitch; }, space,
                 [] (RudoZedProcessor& p, RudoZedView&) { return realValue (p, juce::String ("out") + ParameterIds::eqOn) < 0.5f; } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
    // Both values are in the parameter's real units, such as dB or Hz, while the key's step is a
    // proportion of the travel.
    struct StepCase
    {
        const char* name;
        const char* parameterId;
        float before;
        juce::KeyPress key;
        float after;
    };

    class KnobKeys : public ::testing::TestWithParam<StepCase> {};

    // Finds a knob by the component ID of its value box, "value:" followed by the parameter ID.
    // The main knobs and the input panel's band knobs are searched; a case for Q or for an output
    // band needs this lookup extended first.
    Knob& knobFor (RudoZedView& v, const juce::String& id)
    {
        for (auto* knob : { &v.fuzzKnob, &v.toneKnob, &v.volumeKnob, &v.gateKnob, &v.mixKnob, &v.releaseKnob, &v.floorKnob })
            if (knob->valueBox.getComponentID() == "value:" + id)
                return *knob;

        for (int i = 0; i < EqPanel::numBandKnobs; ++i)
            if (v.inputEqPanel.getKnob (i).valueBox.getComponentID() == "value:" + id)
                return v.inputEqPanel.getKnob (i);

        // ADD_FAILURE does not stop the test and a reference must be returned, so FUZZ stands in
        // and the case is already marked as failed.
        ADD_FAILURE() << "no knob for " << id;
        return v.fuzzKnob;
    }
}

TEST_P (KnobKeys, AFocusedKnobStepsByTheKeyAsOneGesture)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;
    setFromHost (processor, ParameterIds::gate, -50.0f);   // REL and FLOOR shown
    processor.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
    // Comes after the gate is set to -50 dB, so that a case about the gate itself starts from its
    // own value.
    setFromHost (processor, c.parameterId, c.before);
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& knob = knobFor (window.getView(), c.parameterId);
    ASSERT_TRUE (tabTo (window, knob.slider));

    // Created after the setup and the tabbing, so the counts cover the key press alone.
    ControlsTesting::GestureCounter counter (parameter (processor, c.parameterId));
    window.press (c.key);

    EXPECT_NEAR (realValue (processor, c.parameterId), c.after, 1.0e-4f);
    // Exactly one begin and one end let a host record the step as a single automation move. Zero
    // would mean an unannounced change, and two a split one.
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}

// Steps are proportions of the travel: 1/100 for an arrow, 1/1000 with Shift,
// 1/10 for Page Up and Down; a step finer than the parameter's own interval
// still moves it by one interval.
INSTANTIATE_TEST_SUITE_P (Editor, KnobKeys, ::testing::Values (
    StepCase { "fuzzUp", "fuzz", 0.3f, key (juce::KeyPress::upKey), 0.31f },
    StepCase { "fuzzRight", "fuzz", 0.3f, key (juce::KeyPress::rightKey), 0.31f },
    StepCase { "fuzzDown", "fuzz", 0.3f, key (juce::KeyPress::downKey), 0.29f },
    StepCase { "fuzzLeftWithShiftIsFine", "fuzz", 0.3f, key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier), 0.299f },
    StepCase { "fuzzPageUp", "fuzz", 0.3f, key (juce::KeyPress::pageUpKey), 0.4f },
    StepCase { "fuzzPageDown", "fuzz", 0.3f, key (juce::KeyPress::pageDownKey), 0.2f },
    StepCase { "fuzzHome", "fuzz", 0.3f, key (juce::KeyPress::homeKey), 0.0f },
    StepCase { "fuzzEnd", "fuzz", 0.3f, key (juce::KeyPress::endKey), 1.0f },
    StepCase { "fuzzUpStopsAtTheTop", "fuzz", 0.995f, key (juce::KeyPress::upKey), 1.0f },
    // 48 dB of travel: 0.48 dB, on the 0.1 dB grid.
    StepCase { "volumeUpSnapsToItsGrid", "volume", 0.0f, key (juce::KeyPress::upKey), 0.5f },
    // 96 dB of travel: 0.96 dB, on the 0.5 dB grid.
    StepCase { "gateUpSnapsToItsGrid", "gate", -50.0f, key (juce::KeyPress::upKey), -49.0f },
    // 0.06 dB is finer than the floor's 1 dB interval.
    StepCase { "floorFineStillMovesOneInterval", "gateFloor", -30.0f, key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier), -29.0f },
    // A skewed range steps by its own proportions: 120 Hz sits at the middle of
    // 30 ... 500 Hz, and 0.4 of the way is 30 + 470 * 0.4^(1 / skew) = 82.86 Hz.
    StepCase { "eqFrequencyPageDownFromItsCentre", "inLowFreq", 120.0f, key (juce::KeyPress::pageDownKey), 83.0f },
    StepCase { "releaseEnd", "gateRelease", 120.0f, key (juce::KeyPress::endKey), 1000.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// press returns false when no component used the key, which leaves it free for the host. Both
// halves matter: the key is refused and the value stays put.
TEST (EditorKeyboard, KeysTheKnobDoesNotUseChangeNothing)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    // Reaching the knob by Tab shows its focus, so the keys are refused for what they are and not
    // because the focus is unseen.
    ASSERT_TRUE (tabTo (window, view.fuzzKnob.slider));

    for (const auto& k : { key (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier),
                           key (juce::KeyPress::upKey, juce::ModifierKeys::altModifier), space,
                           juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0) })
        EXPECT_FALSE (window.press (k)) << k.getTextDescription();

    // No value was set in this test, so 0.3 is where FUZZ starts.
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f, 1.0e-6f);
}

TEST (EditorKeyboard, ArrowsStepTheModeSwitchAsOneGestureEach)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    ASSERT_TRUE (tabTo (window, view.modeSwitch));
    ControlsTesting::GestureCounter counter (parameter (processor, ParameterIds::mode));

    // The steps build on each other from index 0, so their order matters: 0, 1, 2, 2, 1, 0, 0, 2.
    // Down and Right go forward, Up and Left go back.
    const std::pair<juce::KeyPress, float> steps[] = {
        { key (juce::KeyPress::downKey), 1.0f }, { key (juce::KeyPress::rightKey), 2.0f },
        { key (juce::KeyPress::downKey), 2.0f },   // no wrap past TUBE
        { key (juce::KeyPress::upKey), 1.0f }, { key (juce::KeyPress::homeKey), 0.0f },
        { key (juce::KeyPress::leftKey), 0.0f }, { key (juce::KeyPress::endKey), 2.0f },
    };

    for (const auto& [k, expected] : steps)
    {
        window.press (k);
        EXPECT_EQ (realValue (processor, ParameterIds::mode), expected) << k.getTextDescription();
        // The parameter and the switch's own selection are checked separately, as one could change
        // without the other.
        EXPECT_EQ (view.modeSwitch.getSelectedIndex(), (int) expected);
    }

    // Five moves; the two keys at an end sent nothing.
    EXPECT_EQ (counter.begins, 5);
    EXPECT_EQ (counter.ends, 5);
}

TEST (EditorKeyboard, ReturnOnAFocusedKnobOpensItsValueBoxAndTheFocusComesBack)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    auto& box = view.toneKnob.valueBox;

    // Unseen focus (after a click on the knob): Return is left to the host.
    window.click (window.centreOf (view.toneKnob.slider));
    ASSERT_EQ (focusName (view), "TONE");
    EXPECT_FALSE (window.press (enter));
    EXPECT_FALSE (box.isBeingEdited());

    // Tabbing to the same knob turns its unseen focus into a shown one, the one difference from
    // the refused Return above.
    ASSERT_TRUE (tabTo (window, view.toneKnob.slider));
    window.press (enter);
    ASSERT_TRUE (box.isBeingEdited());
    window.press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    window.type ("75");
    window.press (enter);
    EXPECT_NEAR (realValue (processor, ParameterIds::tone), 0.75f, 1.0e-6f);
    // The focus must be back on the slider, not lost with the closed text box, because the next
    // Return is pressed without tabbing again.
    EXPECT_EQ (focusName (view), "TONE");

    // Escape leaves the value as it was.
    window.press (enter);
    ASSERT_TRUE (box.isBeingEdited());
    // Gives Escape an edit to throw away; with unchanged text, a box that wrongly committed would
    // pass as well.
    window.type ("1");
    window.press (escape);
    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_NEAR (realValue (processor, ParameterIds::tone), 0.75f, 1.0e-6f);
    EXPECT_EQ (box.getText(), "75");

    // Shows that the focus also returned after Escape: the arrow reaches the knob and moves it by
    // a hundredth of its travel, from 0.75 to 0.76.
    window.press (key (juce::KeyPress::upKey));
    EXPECT_NEAR (realValue (processor, ParameterIds::tone), 0.76f, 1.0e-6f);
}
