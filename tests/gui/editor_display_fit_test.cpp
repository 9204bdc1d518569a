#include "tests/gui/editor_TestSupport.h"
#include "tests/gui/support/MessagePump.h"

#include "controls/UiFont.h"
#include "tools/render/XErrorGuard.h"

using namespace EditorTesting;

namespace
{
    // A 1280 x 1024 screen: at the stored scale 2 the closed editor fits at
    // (1024 - 100) / 576, both panels open only at (1280 - 20) / 1028.
    const juce::Rectangle<int> smallScreen { 0, 0, 1280, 1024 };

    std::unique_ptr<RudoZedEditor> openAtScale (RudoZedProcessor& processor, double scale,
                                                juce::Rectangle<int> area = smallScreen)
    {
        processor.parameterState.state.setProperty (StateProperties::uiScale, scale, nullptr);
        return openEditor (processor, area);
    }

    double storedScale (RudoZedProcessor& processor)
    {
        return (double) rootProperty (processor, StateProperties::uiScale);
    }

    bool fits (juce::Rectangle<int> window, juce::Rectangle<int> area)
    {
        return window.getWidth() <= area.getWidth() - 20 && window.getHeight() <= area.getHeight() - 100;
    }
}

TEST (EditorDisplayFit, OpeningPanelsAtALargeScaleKeepsTheWindowWithinTheDisplay)
{
    RudoZedProcessor processor;
    auto editor = openAtScale (processor, 2.0);
    auto& view = editor->getView();
    editor->timerCallback();

    EXPECT_EQ (editor->getHeight(), 924);
    EXPECT_EQ (editor->getWidth(), 879);

    view.inputTab.onClick();
    EXPECT_EQ (editor->getHeight(), 921);   // 576 * 1260 / 788
    EXPECT_EQ (editor->getWidth(), 1260);

    view.outputTab.onClick();
    EXPECT_EQ (editor->getHeight(), 706);   // 576 * 1260 / 1028
    EXPECT_EQ (editor->getWidth(), 1260);
    EXPECT_TRUE (fits (editor->getBounds(), smallScreen));

    // Closing them again brings the larger scale back; the choice was never forgotten.
    view.outputTab.onClick();
    view.inputTab.onClick();
    editor->timerCallback();
    EXPECT_EQ (editor->getHeight(), 924);
    EXPECT_DOUBLE_EQ (storedScale (processor), 2.0);
}

TEST (EditorDisplayFit, TheCornerStopsWhereTheWindowWouldLeaveTheDisplay)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::outputEqOpen, true, nullptr);
    auto editor = openAtScale (processor, 1.0);
    editor->timerCallback();

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // (1280 - 20) / 788 = 1.599 is below 2 and below (1024 - 100) / 576.
    EXPECT_EQ (limits->getMaximumWidth(), 1260);
    EXPECT_EQ (limits->getMaximumHeight(), 921);

    // What the resize corner does with a drag far past the screen.
    editor->setBoundsConstrained ({ 0, 0, 2400, 2400 });
    EXPECT_TRUE (fits (editor->getBounds(), smallScreen)) << editor->getBounds().toString();
    EXPECT_EQ (editor->getHeight(), 921);

    // A drag is the user choosing a scale: it is stored once the editor has settled.
    EXPECT_NEAR (storedScale (processor), 921.0 / 576.0, 1.0e-4);
}

TEST (EditorDisplayFit, AHostResizePastTheDisplayIsTakenBackToTheLargestFittingSize)
{
    RudoZedProcessor processor;
    auto editor = openAtScale (processor, 1.0);
    editor->timerCallback();
    ASSERT_EQ (editor->getHeight(), 576);

    editor->setSize (1096, 1152);

    EXPECT_EQ (editor->getHeight(), 924);
    EXPECT_EQ (editor->getWidth(), 879);
    EXPECT_NEAR (editor->getView().getTransform().mat00, 924.0f / 576.0f, 1.0e-5f);

    // The editor sized itself, so nothing is stored, even after it settles.
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (storedScale (processor), 1.0);

    // Too wide for the screen, though not too tall.
    editor->setSize (1400, 700);
    EXPECT_EQ (editor->getHeight(), 924);
    EXPECT_EQ (editor->getWidth(), 879);
    editor->timerCallback();

    // A host resize within the display is still followed and stored.
    editor->setSize (822, 864);
    EXPECT_EQ (editor->getHeight(), 864);
    EXPECT_DOUBLE_EQ (storedScale (processor), 1.5);
}

namespace
{
    // A window that follows its content's size, like the standalone app's.
    struct HostWindow : juce::ResizableWindow
    {
        HostWindow() : juce::ResizableWindow ("Kestrovan Fuzz", false) {}
        ~HostWindow() override { clearContentComponent(); }
    };

    struct StandaloneCase
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        juce::Point<int> startsAt;
        bool movesInside;
    };

    class WindowPlacement : public ::testing::TestWithParam<StandaloneCase> {};
}

// At scale 1.5 both panels make the window 1542 x 864: from (600, 300) it would
// reach 2142 across and 1164 down on a 1920 x 1080 screen.
TEST_P (WindowPlacement, GrowingMovesOnlyTheStandaloneWindowBackInside)
{
    const auto& c = GetParam();
    const juce::Rectangle<int> screen { 0, 0, 1920, 1080 };

    // What the plug-in wrappers do before they create the processor.
    juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
    RudoZedProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType, c.wrapper);

    auto editor = openAtScale (processor, 1.5, screen);
    const XErrorGuard bareXServer;
    HostWindow window;
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (c.startsAt);
    window.addToDesktop (0);
    window.setVisible (true);

    editor->getView().inputTab.onClick();
    editor->getView().outputTab.onClick();

    EXPECT_EQ (editor->getWidth(), 1542);

    if (c.movesInside)
    {
        // Just far enough: its right and bottom edges now lie on the screen's.
        EXPECT_EQ (window.getRight(), screen.getRight());
        EXPECT_EQ (window.getBottom(), screen.getBottom());
    }
    else
    {
        EXPECT_EQ (window.getPosition(), c.startsAt);
    }

    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Editor, WindowPlacement, ::testing::Values (
    StandaloneCase { "standalone", juce::AudioProcessor::wrapperType_Standalone, { 600, 300 }, true },
    StandaloneCase { "standaloneWithRoomToGrow", juce::AudioProcessor::wrapperType_Standalone, { 100, 50 }, false },
    // A plug-in host owns its window and where it sits.
    StandaloneCase { "pluginHost", juce::AudioProcessor::wrapperType_VST3, { 600, 300 }, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
    // Where the OUT meter's label puts ink, in view units, from the font itself.
    juce::Rectangle<float> outLabelInk (RudoZedView& view)
    {
        const auto meter = view.outputMeter.getBounds().toFloat();
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font (makeUiFont (14.0f)), "OUT", meter.getX(), meter.getBottom() - 16.0f,
                              meter.getWidth(), 16.0f, juce::Justification::centred, 1);
        juce::Path outlines;
        glyphs.createPath (outlines);
        return outlines.getBounds();
    }
}

TEST (EditorResizeCorner, StaysClearOfTheOutLabelAtEveryScale)
{
    for (const auto scale : { 0.6, 1.0, 1.37, 2.0 })
    {
        for (const auto outputOpen : { false, true })
        {
            RudoZedProcessor processor;
            processor.parameterState.state.setProperty (StateProperties::outputEqOpen, outputOpen, nullptr);
            auto editor = openAtScale (processor, scale, roomyUserArea);
            auto& view = editor->getView();
            SCOPED_TRACE (juce::String (scale) + (outputOpen ? " output open" : ""));

            auto* corner = editor->resizableCorner.get();
            ASSERT_NE (corner, nullptr);
            EXPECT_TRUE (corner->isVisible());
            EXPECT_EQ (corner->getRight(), editor->getWidth());
            EXPECT_EQ (corner->getBottom(), editor->getHeight());
            EXPECT_GE (corner->getWidth(), 7);

            const auto cornerInView = view.getLocalArea (editor.get(), corner->getBounds().toFloat());
            const auto ink = outLabelInk (view);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_FALSE (cornerInView.intersects (ink)) << cornerInView.toString() << " over " << ink.toString();

            // It stays so after a host resize, which makes JUCE place it again.
            editor->setSize (editor->getWidth() - 20, editor->getHeight() - 20);
            EXPECT_FALSE (view.getLocalArea (editor.get(), corner->getBounds().toFloat()).intersects (outLabelInk (view)));
        }
    }
}
