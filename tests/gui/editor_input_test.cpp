#include "tests/gui/support/DesktopEditor.h"

using namespace EditorTesting;

namespace
{
    const juce::KeyPress selectAll ('a', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    struct TypingCase
    {
        const char* name;
        float fuzzBefore;
        bool selectFirst;
        const char* typed;
        bool commit;        // Enter, or Escape
        float fuzzAfter;
        const char* shownAfter;
    };

    class ValueBoxTyping : public ::testing::TestWithParam<TypingCase> {};
}

TEST_P (ValueBoxTyping, KeyPressesReachTheParameter)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;
    setFromHost (processor, ParameterIds::fuzz, c.fuzzBefore);
    DesktopEditor window (processor, 2.0);
    ASSERT_TRUE (window.isReady()) << "no focused window on the X screen";
    auto& box = window.getView().fuzzKnob.valueBox;

    window.click (window.centreOf (box));
    ASSERT_TRUE (box.isBeingEdited());
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE (box.getCurrentTextEditor()->hasKeyboardFocus (false));

    if (c.selectFirst)
        window.press (selectAll);

    window.type (c.typed);
    window.press (c.commit ? enter : escape);

    EXPECT_FALSE (box.isBeingEdited());
    EXPECT_NEAR (realValue (processor, ParameterIds::fuzz), c.fuzzAfter, 1.0e-6f);
    EXPECT_EQ (box.getText(), juce::String (c.shownAfter));
}

INSTANTIATE_TEST_SUITE_P (Editor, ValueBoxTyping, ::testing::Values (
    TypingCase { "selectAllAndType", 0.3f, true, "45", true, 0.45f, "45" },
    // The caret starts at the end: typed digits follow the shown "4".
    TypingCase { "typingAppends", 0.04f, false, "5", true, 0.45f, "45" },
    TypingCase { "escapeKeepsTheOldValue", 0.3f, true, "45", false, 0.3f, "30" },
    TypingCase { "rejectedTextShowsTheValueAgain", 0.3f, true, "4x5", true, 0.3f, "30" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
    // Proportion of the fuzz knob's travel after dragging it up by `units` view units.
    double dragFuzzUp (double scale, float units)
    {
        RudoZedProcessor processor;
        DesktopEditor window (processor, scale);
        EXPECT_TRUE (window.isReady());

        if (! window.isReady())
            return -1.0;

        auto& slider = window.getView().fuzzKnob.slider;
        const auto start = window.centreOf (slider);
        const auto end = window.inWindow (slider, slider.getLocalBounds().toFloat().getCentre() - juce::Point<float> (0.0f, units));
        EXPECT_NEAR (start.getDistanceFrom (end), units * (float) scale, 0.01f);

        const auto before = slider.valueToProportionOfLength (slider.getValue());
        window.drag (start, end);
        return slider.valueToProportionOfLength (slider.getValue()) - before;
    }
}

TEST (EditorInput, AKnobDragMovesTheSameForTheSameDistanceInViewUnitsAtEveryScale)
{
    // JUCE's rotary drag covers the whole travel in 250 pixels of the slider's own units.
    const auto atOne = dragFuzzUp (1.0, 50.0f);
    const auto atTwo = dragFuzzUp (2.0, 50.0f);

    EXPECT_NEAR (atOne, 50.0 / 250.0, 0.01);
    EXPECT_NEAR (atTwo, atOne, 0.005);
}

TEST (EditorInput, ClicksOnTheModeSwitchRowsAtScaleTwoPickTheFuzzType)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 2.0);
    ASSERT_TRUE (window.isReady());
    auto& modeSwitch = window.getView().modeSwitch;
    const auto rowHeight = (float) modeSwitch.getHeight() / 3.0f;

    // Row by row from the bottom, on each row's label.
    for (const auto& [y, expected] : std::initializer_list<std::pair<float, float>> {
             { 2.5f * rowHeight, 2.0f }, { 1.5f * rowHeight, 1.0f }, { 0.5f * rowHeight, 0.0f } })
    {
        window.click (window.inWindow (modeSwitch, { 80.0f, y }));
        EXPECT_EQ (realValue (processor, ParameterIds::mode), expected) << "at y " << y;
    }

    // Its last row of view units, where y / (height / 3) passes 2, still picks TUBE.
    window.click (window.inWindow (modeSwitch, { 80.0f, (float) modeSwitch.getHeight() - 1.0f }));
    EXPECT_EQ (realValue (processor, ParameterIds::mode), 2.0f);
}

TEST (EditorInput, ClicksOnTheEqTabsAtScaleTwoOpenAndCloseThePanels)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 2.0);
    ASSERT_TRUE (window.isReady());
    auto& view = window.getView();
    auto& editor = window.getEditor();

    // Between the EQ switch and the meter, where only the tab takes the click.
    const auto onTab = [&] (SideTab& tab) { return window.inWindow (tab, { 17.0f, 150.0f }); };

    window.click (onTab (view.inputTab));
    EXPECT_TRUE (view.inputEqOpen);
    EXPECT_TRUE (view.inputEqPanel.isShowing());
    EXPECT_EQ (editor.getWidth(), 1576);

    window.click (onTab (view.inputTab));   // the tab now sits right of the open panel
    EXPECT_FALSE (view.inputEqOpen);
    EXPECT_EQ (editor.getWidth(), 1096);

    window.click (onTab (view.outputTab));
    EXPECT_TRUE (view.outputEqOpen);
    EXPECT_TRUE ((bool) rootProperty (processor, StateProperties::outputEqOpen));
    EXPECT_EQ (editor.getWidth(), 1576);

    // A click on the EQ switch in the tab's column switches the EQ and leaves the panel alone.
    window.click (window.centreOf (view.outputEqSwitch));
    EXPECT_TRUE (view.outputEqOpen);
    EXPECT_EQ (realValue (processor, juce::String ("out") + ParameterIds::eqOn), 0.0f);
}

TEST (EditorInput, ATooltipAppearsWhenTheMouseRestsOnAControl)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady());
    auto& tooltip = window.getEditor().getTooltipWindow();
    auto& reset = window.getView().resetButton;

    EXPECT_EQ (tooltip.getParentComponent(), &window.getEditor());
    EXPECT_EQ (tooltip.getTipFor (reset), reset.getTooltip());

    window.move (window.centreOf (reset));
    EXPECT_FALSE (tooltip.isVisible());   // not at once

    EXPECT_TRUE (MessagePump::runUntil ([&] { return tooltip.isVisible(); }, 3000));
    EXPECT_TRUE (tooltip.getBounds().intersects (window.getEditor().getLocalBounds()));
}
