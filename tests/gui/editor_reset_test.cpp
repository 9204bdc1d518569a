/*
 * Tests the reset button, whose first click sets the parameters to their defaults and whose second
 * click, while the undo is armed, puts the old values back. The ResetAndUndo fixture opens an
 * editor on a processor and replaces the view's clock with a variable, so the tests decide when
 * time passes and when the timer ticks. GestureLog listens as a host would and is attached just
 * around the click under test. The final test calls ResetUndo without an editor.
 */
#include "tests/gui/editor_TestSupport.h"

#include "editor/ResetUndo.h"

using namespace EditorTesting;

namespace
{
    // Counts what a host sees of each parameter: gesture starts, values and ends.
    struct GestureLog : public juce::AudioProcessorListener
    {
        // Keyed by parameter index. Reading a missing key with [] gives 0 but also inserts it,
        // which matters wherever the size of a map is checked.
        std::map<int, int> begins, ends, values;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++values[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    };

    // The raw 0 to 1 values in parameter order, so two lists can be compared exactly without
    // rounding from a conversion to real units.
    std::vector<float> normalisedValues (juce::AudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());

        return values;
    }

    // Moves every parameter away from its default, to awkward spots: a Q on
    // its custom mapping, a stepped choice, switches off.
    void moveEverything (RudoZedProcessor& processor)
    {
        for (auto* p : processor.getParameters())
        {
            const auto steps = p->getNumSteps();
            // Lands at least 0.33 from the default: a default of 0.3 goes to 0.83, one of 0.5 to
            // 0.11.
            const auto away = p->getDefaultValue() < 0.5f ? 0.83f : 0.11f;
            // A parameter with two steps is flipped to its other end instead.
            p->setValueNotifyingHost (steps == 2 ? 1.0f - p->getDefaultValue() : away);
        }

        // Set after the loop, which would otherwise overwrite them.
        setFromHost (processor, ParameterIds::mode, 2.0f);
        setFromHost (processor, juce::String ("in") + ParameterIds::midQ, 3.1f);
        setFromHost (processor, juce::String ("out") + ParameterIds::midQ, 0.47f);
    }

    class ResetAndUndo : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor = openEditor (processor);
            // The lambda reads `now` at each call, so changing the member moves the view's clock.
            view().millisecondCounter = [this] { return now; };
        }

        RudoZedView& view() { return editor->getView(); }
        // Calls the button's handler directly; no mouse event or message loop is involved.
        void click() { view().resetButton.onClick(); }

        // Lets the view's timer run up to `time`, as the 33 ms ticks would.
        void tickUntil (juce::uint32 time)
        {
            while (now + 33 <= time)
            {
                now += 33;
                view().timerCallback();
            }

            // Ends exactly on `time` even if it is no multiple of 33. For 4900 ms the loop makes
            // 148 ticks, up to 4884, and this last one covers the remaining 16.
            now = time;
            view().timerCallback();
        }

        juce::uint32 now = 100000;
        RudoZedProcessor processor;
        // Declared last and so destroyed first, while the processor and the clock it uses still
        // exist.
        std::unique_ptr<RudoZedEditor> editor;
    };
}

TEST_F (ResetAndUndo, ResetSetsEveryParameterButBypassToItsDefaultOneGestureEach)
{
    moveEverything (processor);
    setFromHost (processor, ParameterIds::bypass, 1.0f);

    // Attached after the parameters were moved, so those changes are not counted.
    GestureLog log;
    processor.addListener (&log);
    click();
    processor.removeListener (&log);

    const auto* bypass = processor.getBypassParameter();

    for (auto* p : processor.getParameters())
    {
        const auto i = p->getParameterIndex();
        SCOPED_TRACE (p->getName (64).toStdString());

        if (p == bypass)
        {
            EXPECT_EQ (p->getValue(), 1.0f);
            // Bypass must not only keep its value but send the host nothing at all, not even an
            // empty gesture.
            EXPECT_EQ (log.begins[i] + log.values[i] + log.ends[i], 0);
        }
        else
        {
            EXPECT_EQ (p->getValue(), p->getDefaultValue());
            EXPECT_EQ (log.begins[i], 1);
            EXPECT_EQ (log.values[i], 1);
            EXPECT_EQ (log.ends[i], 1);
        }
    }

    EXPECT_TRUE (view().resetButton.undoArmed);
    EXPECT_EQ (view().resetButton.undoArmedAt, now);
}

TEST_F (ResetAndUndo, ResetReachesTheDefaultsInRealUnitsAndTheControls)
{
    moveEverything (processor);
    click();

    using namespace ParameterIds;
    EXPECT_EQ (realValue (processor, juce::String ("in") + eqOn), 1.0f);
    EXPECT_EQ (realValue (processor, juce::String ("out") + eqOn), 1.0f);
    EXPECT_EQ (realValue (processor, mode), 0.0f);
    EXPECT_EQ (realValue (processor, autogain), 1.0f);
    EXPECT_NEAR (realValue (processor, fuzz), 0.3f, 1.0e-6f);
    EXPECT_EQ (realValue (processor, gate), -96.0f);
    EXPECT_NEAR (realValue (processor, juce::String ("in") + highFreq), 3000.0f, 0.5f);
    EXPECT_NEAR (realValue (processor, juce::String ("out") + highFreq), 5000.0f, 0.5f);

    // The controls have to follow the parameters, although the click set only the latter.
    EXPECT_EQ (view().modeSwitch.getSelectedIndex(), 0);
    EXPECT_TRUE (view().autoGainButton.getToggleState());
    EXPECT_FALSE (view().releaseKnob.slider.isVisible());
    EXPECT_NEAR (view().fuzzKnob.slider.getValue(), 0.3, 1.0e-6);
}

TEST_F (ResetAndUndo, UndoRestoresTheExactNormalisedValuesAndLeavesBypassAlone)
{
    moveEverything (processor);
    const auto before = normalisedValues (processor);
    const auto bypassIndex = processor.getBypassParameter()->getParameterIndex();

    click();

    // Moved between the reset and the undo: both come back as they were.
    setFromHost (processor, ParameterIds::fuzz, 0.9f);
    setFromHost (processor, ParameterIds::bypass, 0.0f);

    // 4900 ms is still inside the window, so the next click is an undo and not a second reset.
    tickUntil (now + 4900);
    GestureLog log;
    processor.addListener (&log);
    click();
    processor.removeListener (&log);

    const auto after = normalisedValues (processor);
    ASSERT_EQ (after.size(), before.size());

    for (size_t i = 0; i < after.size(); ++i)
    {
        // Bypass keeps the 0 it was given after the reset, while fuzz loses its 0.9 and returns to
        // the value from before the reset.
        if ((int) i == bypassIndex)
            EXPECT_EQ (after[i], 0.0f);
        else
            EXPECT_EQ (after[i], before[i]) << processor.getParameters()[(int) i]->getName (64);
    }

    // Uses count, because [] would insert the index and make the size in the next check one too
    // large.
    EXPECT_EQ (log.begins.count (bypassIndex), 0u);
    EXPECT_EQ (log.begins.size(), (size_t) ParameterIds::numParameters - 1);
    EXPECT_FALSE (view().resetButton.undoArmed);
    EXPECT_EQ (view().modeSwitch.getSelectedIndex(), 2);
}

TEST_F (ResetAndUndo, TheUndoWindowIsFiveSeconds)
{
    struct Case { const char* name; juce::uint32 secondClickAfter; bool undoes; };

    for (const auto c : { Case { "4.9 s", 4900, true }, Case { "exactly 5 s", 5000, true },
                          Case { "the tick after 5 s", 5033, false }, Case { "5.5 s", 5500, false } })
    {
        SCOPED_TRACE (c.name);
        setFromHost (processor, ParameterIds::fuzz, 0.7f);
        // Cases that run out of time end with a fresh reset still armed. Disarming here makes the
        // next click a reset and not an undo.
        view().resetButton.undoArmed = false;

        click();
        const auto firstClick = now;
        ASSERT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f, 1.0e-6f);

        // A third value tells the outcomes apart: an undo gives 0.7, a new reset 0.3, and a click
        // without effect would leave 0.5.
        setFromHost (processor, ParameterIds::fuzz, 0.5f);
        // At exactly 5000 ms the undo is still armed, so the limit itself belongs to the window.
        tickUntil (firstClick + c.secondClickAfter);
        EXPECT_EQ (view().resetButton.undoArmed, c.undoes);

        click();

        if (c.undoes)
        {
            EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.7f, 1.0e-6f);
            EXPECT_FALSE (view().resetButton.undoArmed);
        }
        else
        {
            // A new reset with a window of its own.
            EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.3f, 1.0e-6f);
            EXPECT_TRUE (view().resetButton.undoArmed);
            EXPECT_EQ (view().resetButton.undoArmedAt, now);
            ASSERT_EQ (view().resetButton.undoSnapshot.size(), (size_t) ParameterIds::numParameters);
            // The new snapshot holds the 0.5 found at the second click; the 0.7 from the first one
            // is gone.
            EXPECT_EQ (view().resetButton.undoSnapshot[(size_t) parameter (processor, ParameterIds::fuzz).getParameterIndex()],
                       parameter (processor, ParameterIds::fuzz).convertTo0to1 (0.5f));
        }
    }
}

TEST_F (ResetAndUndo, ClickingDoesNotLookAtTheTimeOnlyTheTimerDoes)
{
    click();
    // A minute passes without a timer tick, so nothing has disarmed the undo.
    now += 60000;
    click();

    // Shows that the second click was an undo, since a reset would have left the button armed.
    EXPECT_FALSE (view().resetButton.undoArmed);
}

TEST_F (ResetAndUndo, TheWindowSurvivesTheMillisecondCounterWrapping)
{
    // 256 ms before the 32-bit counter wraps. The next time is 256 ms after it, and only an
    // unsigned difference gives 512 there.
    now = 0xffffff00u;
    click();

    now = 0x00000100u;  // 512 ms later
    view().timerCallback();
    EXPECT_TRUE (view().resetButton.undoArmed);

    // Wraps to 4745, a smaller number than the time of the click, yet 5001 ms later.
    now = 0xffffff00u + 5001u;
    view().timerCallback();
    EXPECT_FALSE (view().resetButton.undoArmed);
}

TEST_F (ResetAndUndo, ResetAtTheDefaultsStillArmsAndTheUndoChangesNothing)
{
    const auto before = normalisedValues (processor);

    click();
    EXPECT_TRUE (view().resetButton.undoArmed);
    // With nothing to change the click still arms, so the second one is an undo that writes back
    // the same values.
    EXPECT_EQ (normalisedValues (processor), before);

    click();
    EXPECT_FALSE (view().resetButton.undoArmed);
    EXPECT_EQ (normalisedValues (processor), before);
}

TEST_F (ResetAndUndo, ResetAndUndoLeaveTheEditorsOwnPropertiesAlone)
{
    // Opens the input EQ panel, so there is an editor property away from its usual state that a
    // reset could disturb.
    view().inputTab.onClick();
    const auto scale = rootProperty (processor, StateProperties::uiScale);

    // The first click resets and the second undoes; the properties must survive both.
    click();
    click();

    EXPECT_TRUE ((bool) rootProperty (processor, StateProperties::inputEqOpen));
    EXPECT_EQ (rootProperty (processor, StateProperties::uiScale), scale);
    EXPECT_TRUE (view().inputEqPanel.isVisible());
}

TEST (ResetUndoLogic, AShortSnapshotRestoresOnlyWhatItHolds)
{
    RudoZedProcessor processor;
    ResetButton button;
    setFromHost (processor, ParameterIds::fuzz, 0.8f);
    setFromHost (processor, ParameterIds::tone, 0.9f);

    ResetUndo::click (button, processor, 0);
    // Only the first parameter's value is left. Fuzz gets its 0.8 back from it, while tone has no
    // entry and stays at the 0.5 set by the reset.
    button.undoSnapshot.resize (1);  // as if taken from a processor with fewer parameters
    ResetUndo::click (button, processor, 10);

    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), 0.8f, 1.0e-6f);
    EXPECT_NEAR (realValue (processor, ParameterIds::tone), 0.5f, 1.0e-6f);
    EXPECT_FALSE (button.undoArmed);
    // Once the undo has been used there is nothing to expire, however late the time.
    EXPECT_FALSE (ResetUndo::expireIfDue (button, 100000));
}
