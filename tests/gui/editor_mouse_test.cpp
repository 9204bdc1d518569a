/*
 * Drives the editor with mouse events in a desktop window and checks what each gesture does to the
 * sliders, the parameters and the context menu hook. KnobDrag runs a table of single drags, each
 * at two window scales; the other tests chain presses, drags and clicks where the order matters.
 * Key modifiers are set with holdKeys before a gesture and have to be cleared afterwards, since
 * they stay held until the next call.
 */
#include "tests/gui/support/DesktopEditor.h"

using namespace EditorTesting;

// Mouse habits in a real window: fine drags with Shift, a right button that
// changes nothing, and Ctrl that does not turn on a speed-dependent drag.
namespace
{
    constexpr int left = juce::ModifierKeys::leftButtonModifier;
    constexpr int right = juce::ModifierKeys::rightButtonModifier;
    constexpr int middle = juce::ModifierKeys::middleButtonModifier;

    // One row of the table: which button is pressed, which keys are held, how far and in how many
    // moves the pointer goes, and the change expected. The name becomes the suffix of the test's
    // name.
    struct DragCase
    {
        const char* name;
        int button;
        int keys;
        float units;   // upwards, in view units
        int steps;
        // Signed, and counted from the knob's start at 0.5. 100 units up over a travel of 250 give
        // 0.4; 200 units up would give 0.8 but meet the top after 0.5.
        double moved;  // proportion of the travel
    };

    class KnobDrag : public ::testing::TestWithParam<DragCase> {};
}

TEST_P (KnobDrag, MovesTheKnobByTheDistanceAndTheKeysHeld)
{
    const auto& c = GetParam();

    // The same expected change at both scales shows that the drag counts view units, not window
    // pixels.
    for (auto scale : { 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        RudoZedProcessor processor;
        DesktopEditor window (processor, scale);
        ASSERT_TRUE (window.isReady());
        auto& slider = window.getView().toneKnob.slider;
        const auto start = window.centreOf (slider);
        // y grows downwards, so a positive distance is subtracted to move up. The point is worked
        // out in the slider's own coordinates and then converted for the window.
        const auto end = window.inWindow (slider, slider.getLocalBounds().toFloat().getCentre() - juce::Point<float> (0.0f, c.units));

        window.holdKeys (juce::ModifierKeys (c.keys));
        window.drag (start, end, c.steps, c.button);
        window.holdKeys ({});

        EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()) - 0.5, c.moved, 1.0e-4);
        // Checked beside the slider, because the slider could turn without its value reaching the
        // parameter.
        EXPECT_NEAR (realValue (processor, ParameterIds::tone) - 0.5f, (float) c.moved, 1.0e-4f);
    }
}

// The whole travel takes 250 view units, or 2500 with Shift.
INSTANTIATE_TEST_SUITE_P (Editor, KnobDrag, ::testing::Values (
    DragCase { "plain", left, 0, 100.0f, 10, 0.4 },
    DragCase { "plainDown", left, 0, -50.0f, 10, -0.2 },
    DragCase { "shiftIsATenth", left, juce::ModifierKeys::shiftModifier, 100.0f, 10, 0.04 },
    DragCase { "shiftDown", left, juce::ModifierKeys::shiftModifier, -200.0f, 10, -0.08 },
    // The same distance fast (two moves) or slow (forty) gives the same value: no speed mode.
    DragCase { "ctrlFastIsAPlainDrag", left, juce::ModifierKeys::ctrlModifier, 100.0f, 2, 0.4 },
    DragCase { "ctrlSlowIsAPlainDrag", left, juce::ModifierKeys::ctrlModifier, 100.0f, 40, 0.4 },
    DragCase { "pastTheTopStopsThere", left, 0, 200.0f, 10, 0.5 },
    DragCase { "rightButtonMovesNothing", right, 0, 100.0f, 10, 0.0 },
    DragCase { "middleButtonMovesNothing", middle, 0, 100.0f, 10, 0.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The button stays down over three legs of 50 units, and only Shift changes between them. A drag
// that recalculated the whole distance from the press at the new rate would jump, to 0.34 instead
// of 0.52 on the second leg.
TEST (EditorMouse, ShiftPressedDuringADragChangesTheRateWithoutAJump)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& slider = window.getView().fuzzKnob.slider;
    const auto a = window.centreOf (slider);
    const auto b = a - juce::Point<float> (0.0f, 50.0f);
    const auto c = b - juce::Point<float> (0.0f, 50.0f);

    window.press (a);
    window.dragOn (a, b);
    // 50 of 250 units are 0.2, added to the default of 0.3.
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f + 0.2f, 1.0e-4f);

    window.holdKeys (juce::ModifierKeys::shiftModifier);
    window.dragOn (b, c);
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f + 0.2f + 0.02f, 1.0e-4f);

    window.holdKeys ({});
    // Back over the second leg without Shift: the full 0.2 is taken off, leaving 0.32. The 0.02
    // gained with Shift remains although the pointer is at b again.
    window.dragOn (c, b);
    window.release (b);
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f + 0.02f, 1.0e-4f);
}

TEST (EditorMouse, DoubleClickAndAltClickReturnToTheDefaultTheRightButtonDoesNot)
{
    RudoZedProcessor processor;
    setFromHost (processor, ParameterIds::volume, -12.0f);
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    const auto knob = window.centreOf (window.getView().volumeKnob.slider);

    // The right button goes first, while the value is away from its default; after the left
    // double-click a wrong reset could not be seen.
    window.doubleClick (knob, right);
    EXPECT_FLOAT_EQ (realValue (processor, ParameterIds::volume), -12.0f);

    window.doubleClick (knob, left);
    EXPECT_FLOAT_EQ (realValue (processor, ParameterIds::volume), 0.0f);

    // Moved away again, since the double-click has just brought the volume to 0.
    setFromHost (processor, ParameterIds::volume, 6.0f);
    window.holdKeys (juce::ModifierKeys::altModifier);
    window.click (knob, right);
    EXPECT_FLOAT_EQ (realValue (processor, ParameterIds::volume), 6.0f);
    window.click (knob, left);
    window.holdKeys ({});
    EXPECT_FLOAT_EQ (realValue (processor, ParameterIds::volume), 0.0f);
}

TEST (EditorMouse, RightClicksChangeNoSettingAndReachTheMenuHookOnTheBackgroundAndLogo)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 2.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();

    juce::Array<juce::Point<float>> menuAt;
    // Takes the place of the hook the view had, so the clicks below are recorded and can be
    // counted.
    view.onContextMenu = [&] (const juce::MouseEvent& e) { menuAt.add (e.position); };

    // Every control a left click would change.
    for (auto* control : std::initializer_list<juce::Component*> { &view.resetButton, &view.bypassButton, &view.autoGainButton,
                                                                   &view.inputEqSwitch, &view.inputTab })
        window.click (window.centreOf (*control), right);

    window.click (window.inWindow (view.modeSwitch, { 80.0f, 100.0f }), right);
    // Lets messages posted by the clicks arrive first; otherwise a late change would slip past the
    // checks that nothing moved.
    MessagePump::runFor (20);

    // Fuzz is already at its default, so a reset would leave it at 0.3 as well. The armed undo is
    // what would give a reset away.
    EXPECT_FALSE (view.resetButton.undoArmed);
    EXPECT_EQ (realValue (processor, ParameterIds::fuzz), 0.3f);
    EXPECT_EQ (realValue (processor, ParameterIds::bypass), 0.0f);
    EXPECT_EQ (realValue (processor, ParameterIds::autogain), 1.0f);
    EXPECT_EQ (realValue (processor, juce::String ("in") + ParameterIds::eqOn), 1.0f);
    EXPECT_EQ (realValue (processor, ParameterIds::mode), 0.0f);
    EXPECT_FALSE (view.inputEqOpen);
    EXPECT_TRUE (menuAt.isEmpty()) << "controls keep the right button to themselves";

    // The logo and the background ask for the menu, in view units.
    window.click (window.centreOf (view.logo), right);
    window.click (window.inWindow (view, { 300.0f, 345.0f }), right);
    EXPECT_FALSE (view.about.isVisible());
    // One entry for each of the two clicks; the indexes below rely on it.
    ASSERT_EQ (menuAt.size(), 2);
    // The window is at scale 2, so these positions match only if the event has been converted back
    // to the view's coordinates.
    EXPECT_EQ (menuAt[0], view.logo.getBounds().toFloat().getCentre());
    EXPECT_EQ (menuAt[1], juce::Point<float> (300.0f, 345.0f));

    // The left button still works as before.
    window.click (window.centreOf (view.logo));
    // Also shows that the panel can open from this spot, which gives the earlier check for a
    // hidden panel its meaning.
    EXPECT_TRUE (view.about.isVisible());
}
