/*
 * Checks how the uiScale property in the processor's state tree becomes a window size, and how a
 * resize becomes a new uiScale. The view keeps its unscaled size, 548 x 576 with both panels
 * closed, and its transform carries the scale. A newly opened editor is settling: a resize moves
 * the view at once but reaches the property at the next timerCallback, which the tests call by
 * hand. Once settled, a resize of more than one pixel is stored without a tick.
 */
#include "tests/gui/editor_TestSupport.h"

using namespace EditorTesting;

namespace
{
    struct StoredScaleCase
    {
        const char* name;
        // Empty leaves the property unset before the editor opens; a value goes in as given, even
        // out of range.
        std::optional<double> stored;
        // What the property holds once the editor is open. The lower limit is a float, so that row
        // expects (double) 0.6f, which EXPECT_DOUBLE_EQ tells apart from 0.6.
        double written;
        int width, height;
    };

    class StoredScale : public ::testing::TestWithParam<StoredScaleCase> {};

    float viewScale (RudoZedEditor& editor)
    {
        return editor.getView().getTransform().mat00;
    }
}

TEST_P (StoredScale, IsClampedWrittenBackAndOpensAtThatSize)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;

    if (c.stored)
        processor.parameterState.state.setProperty (StateProperties::uiScale, *c.stored, nullptr);

    auto editor = openEditor (processor);

    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), c.written);
    EXPECT_EQ (editor->getWidth(), c.width);
    EXPECT_EQ (editor->getHeight(), c.height);
    EXPECT_EQ (editor->getView().getWidth(), 548);
    EXPECT_EQ (editor->getView().getHeight(), 576);
    // The transform follows the rounded window height, not the stored scale: 576 * 0.6 = 345.6
    // becomes 346 pixels, so the view is drawn at 346 / 576 = 0.6007.
    EXPECT_NEAR (viewScale (*editor), (float) c.height / 576.0f, 1.0e-6f);
}

// NaN compares false with both limits, so a range check alone need not catch it; its row expects
// the same 1.0 as a missing property.
INSTANTIATE_TEST_SUITE_P (Editor, StoredScale, ::testing::Values (
    StoredScaleCase { "absent", std::nullopt, 1.0, 548, 576 },
    StoredScaleCase { "belowMinimum", 0.3, (double) 0.6f, 329, 346 },
    StoredScaleCase { "inRange", 1.5, 1.5, 822, 864 },
    StoredScaleCase { "aboveMaximum", 5.0, 2.0, 1096, 1152 },
    StoredScaleCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), 1.0, 548, 576 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EditorScaling, RestoredStateTextIsReadAsANumber)
{
    // A restored state carries its properties as XML attribute text.
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::uiScale, "1.25", nullptr);
    auto editor = openEditor (processor);

    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_EQ (editor->getWidth(), 685);
}

TEST (EditorScaling, FitsASmallDisplayWithoutChangingTheStoredScale)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::uiScale, 2.0, nullptr);
    auto editor = openEditor (processor, { 0, 0, 1000, 700 });

    // min ((700 - 100) / 576, (1000 - 20) / 548)
    EXPECT_NEAR (viewScale (*editor), 600.0f / 576.0f, 1.0e-6f);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_EQ (editor->getWidth(), 571);

    // This tick ends settling and could store a new size. The size reduced to fit the display must
    // not count as one, or the project would lose its scale of 2.
    editor->timerCallback();
    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), 2.0);
    EXPECT_FLOAT_EQ (editor->getCurrentScale(), 2.0f);
}

// The display leaves min (100 / 576, 280 / 548) = 0.17, so the minimum of 0.6 wins and the window
// is taller than the display.
TEST (EditorScaling, ATinyDisplayStillGetsTheMinimumScale)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor, { 0, 0, 300, 200 });

    EXPECT_EQ (editor->getHeight(), 346);
    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), 1.0);
}

TEST (EditorScaling, WithoutADisplayTheStoredScaleIsUsed)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
    RudoZedEditor editor (processor, [] { return std::optional<juce::Rectangle<int>>(); });

    EXPECT_EQ (editor.getHeight(), 864);
}

TEST (EditorScaling, ResizeLimitsAndAspectRatioFollowTheBaseSize)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    struct Expected { int baseWidth, minWidth, maxWidth; };

    // ASSERT_NE returns from this lambda alone, so later calls still run. The limits are 0.6 and 2
    // times the base: 788 gives 472.8, rounded to 473, and 1576.
    const auto check = [&] (Expected e)
    {
        auto* limits = editor->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (view.getWidth(), e.baseWidth);
        EXPECT_EQ (limits->getMinimumWidth(), e.minWidth);
        EXPECT_EQ (limits->getMaximumWidth(), e.maxWidth);
        EXPECT_EQ (limits->getMinimumHeight(), 346);
        EXPECT_EQ (limits->getMaximumHeight(), 1152);
        EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), (double) e.baseWidth / 576.0);
    };

    check ({ 548, 329, 1096 });
    // The argument picks a panel, not a state: true then false opens both, and the same pair again
    // closes both.
    view.toggleEqPanel (true);
    check ({ 788, 473, 1576 });
    view.toggleEqPanel (false);
    check ({ 1028, 617, 2056 });
    view.toggleEqPanel (true);
    view.toggleEqPanel (false);
    check ({ 548, 329, 1096 });
}

TEST (EditorScaling, OpeningAPanelKeepsTheScaleAndWidensTheWindow)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::uiScale, 1.25, nullptr);
    auto editor = openEditor (processor);
    editor->timerCallback();

    ASSERT_EQ (editor->getWidth(), 685);
    ASSERT_EQ (editor->getHeight(), 720);

    // The base width grows from 548 to 788, and 788 * 1.25 = 985. The editor then settles again,
    // with its timer running.
    editor->getView().inputTab.onClick();

    EXPECT_EQ (editor->getWidth(), 985);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_NEAR (viewScale (*editor), 1.25f, 1.0e-6f);
    EXPECT_TRUE (editor->isSettling());
    EXPECT_TRUE (editor->isTimerRunning());
}

TEST (EditorScaling, AHostResizeWhileSettlingMovesTheViewAtOnceAndIsStoredAfter)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_TRUE (editor->isSettling());

    editor->setSize (685, 720);

    EXPECT_NEAR (viewScale (*editor), 1.25f, 1.0e-6f);
    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), 1.0);

    editor->timerCallback();

    EXPECT_FALSE (editor->isSettling());
    EXPECT_FALSE (editor->isTimerRunning());
    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), 1.25);
    EXPECT_FLOAT_EQ (editor->getCurrentScale(), 1.25f);
}

namespace
{
    struct SettledResizeCase
    {
        const char* name;
        int width, height;
        double stored;     // uiScale afterwards
        float transform;   // view scale afterwards
    };

    class SettledResize : public ::testing::TestWithParam<SettledResizeCase> {};
}

// Once settled, the editor sits at 548 x 576 and the host or the user resizes it.
TEST_P (SettledResize, StoresOnlyChangesOfMoreThanOnePixel)
{
    const auto& c = GetParam();
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    // Ends settling, so the resize below is stored with no further tick.
    editor->timerCallback();

    editor->setSize (c.width, c.height);

    EXPECT_NEAR ((double) rootProperty (processor, StateProperties::uiScale), c.stored, 1.0e-6);
    EXPECT_NEAR (viewScale (*editor), c.transform, 1.0e-5f);
}

// The view takes the smaller of width / 548 and height / 576, even past the maximum: 1440 / 576 =
// 2.5 is drawn, while the stored value is clamped to 2.
INSTANTIATE_TEST_SUITE_P (Editor, SettledResize, ::testing::Values (
    SettledResizeCase { "cornerDragTo864", 822, 864, 1.5, 1.5f },
    SettledResizeCase { "onePixelTaller", 549, 577, 1.0, 577.0f / 576.0f },
    SettledResizeCase { "twoPixelsTaller", 550, 578, (double) (578.0f / 576.0f), 578.0f / 576.0f },
    // Too narrow for its height: the width decides the scale.
    SettledResizeCase { "narrowerThanTheAspect", 548, 864, 1.0, 1.0f },
    SettledResizeCase { "pastTheMaximum", 1370, 1440, 2.0, 2.5f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (EditorScaling, ASizeTheHostBarelyChangedWhileSettlingIsNotStored)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
    auto editor = openEditor (processor);

    // One pixel more each way than the 822 x 864 it opened at: the view follows, but the tick
    // stores nothing.
    editor->setSize (823, 865);
    editor->timerCallback();

    EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), 1.5);
    EXPECT_NEAR (viewScale (*editor), 865.0f / 576.0f, 1.0e-6f);
}

TEST (EditorScaling, TheScaleIsRestoredWhenTheEditorIsReopened)
{
    RudoZedProcessor processor;

    {
        // The scope destroys this editor before the state is saved, so the processor alone carries
        // the scale over.
        auto editor = openEditor (processor);
        editor->timerCallback();
        editor->setSize (822, 864);
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    RudoZedProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    auto editor = openEditor (restored);

    EXPECT_EQ (editor->getHeight(), 864);
    EXPECT_EQ (editor->getWidth(), 822);
}
