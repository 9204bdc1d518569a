#include "tests/gui/editor_TestSupport.h"
#include "tests/gui/support/MessagePump.h"
#include "tests/support/GoldenImage.h"

using namespace EditorTesting;

// The whole editor, as a user sees it, against committed pictures in
// tests/gui/golden. After an intended change of the drawing, regenerate them
// with scripts/update-goldens.sh and look at every one before committing.
namespace
{
    struct EditorState
    {
        const char* name;
        void (*prepare) (RudoZedProcessor&);         // before the editor opens
        void (*act) (RudoZedProcessor&, RudoZedView&);  // once it is open
    };

    void nothing (RudoZedProcessor&) {}
    void nothingOpen (RudoZedProcessor&, RudoZedView&) {}

    const EditorState states[] = {
        { "defaults", nothing, nothingOpen },
        { "eq-open",
          [] (RudoZedProcessor& p)
          {
              p.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
              p.parameterState.state.setProperty (StateProperties::outputEqOpen, true, nullptr);
          },
          nothingOpen },
        { "bypassed", [] (RudoZedProcessor& p) { setFromHost (p, ParameterIds::bypass, 1.0f); }, nothingOpen },
        { "gate-on",
          [] (RudoZedProcessor& p)
          {
              setFromHost (p, ParameterIds::gate, -50.0f);
              // One meter tick with fixed peaks: IN at -12 dB, OUT clipping.
              p.inputPeak[0] = 0.25f;
              p.inputPeak[1] = 0.25f;
              p.outputPeak[0] = 1.0f;
              p.outputPeak[1] = 0.5f;
          },
          nothingOpen },
        { "about", nothing, [] (RudoZedProcessor&, RudoZedView& v) { v.logo.onClick(); } },
        { "undo-armed",
          [] (RudoZedProcessor& p) { setFromHost (p, ParameterIds::fuzz, 0.8f); },
          [] (RudoZedProcessor&, RudoZedView& v) { v.resetButton.onClick(); } },
    };

    struct Shot
    {
        const EditorState& state;
        double scale;
        juce::String name() const { return juce::String ("editor-") + state.name + "@" + juce::String ((int) scale) + "x"; }
    };

    class EditorGolden : public ::testing::TestWithParam<Shot> {};

    // Opens the editor in a state and freezes everything that could move:
    // the meters stop after their first tick and the undo clock stands still.
    struct FrozenEditor
    {
        FrozenEditor (const EditorState& state, double scale)
        {
            processor.parameterState.state.setProperty (StateProperties::uiScale, scale, nullptr);
            state.prepare (processor);
            editor = openEditor (processor);
            auto& view = editor->getView();
            view.stopTimer();
            view.millisecondCounter = [] { return (juce::uint32) 1000; };
            state.act (processor, view);
        }

        juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        RudoZedProcessor processor;
        std::unique_ptr<RudoZedEditor> editor;
    };

    std::vector<Shot> allShots()
    {
        std::vector<Shot> shots;

        for (const auto& state : states)
            for (auto scale : { 1.0, 2.0 })
                shots.push_back ({ state, scale });

        return shots;
    }
}

TEST_P (EditorGolden, MatchesTheCommittedPicture)
{
    FrozenEditor frozen (GetParam().state, GetParam().scale);
    const auto result = GoldenImage::check (frozen.picture(), GetParam().name());
    EXPECT_TRUE (result.matches) << GetParam().name() << ": " << result.message;
}

INSTANTIATE_TEST_SUITE_P (Editor, EditorGolden, ::testing::ValuesIn (allShots()),
                          [] (const auto& shot)
                          {
                              return juce::String (shot.param.name()).replaceCharacters ("-@", "__").toStdString();
                          });

TEST (EditorGoldenStability, TheSameStateDrawsTheSamePixelsAfterTheEditorHasRunAWhile)
{
    // Settling, tooltip and meter timers all get to run (the meters on
    // silence); nothing they do may change the picture.
    FrozenEditor frozen (states[0], 1.0);
    const auto first = frozen.picture();
    frozen.editor->getView().startTimer (RudoZedView::meterIntervalMilliseconds);
    MessagePump::runFor (800);
    frozen.editor->getView().stopTimer();

    const auto later = frozen.picture();
    const auto result = GoldenImage::compare (later, first);
    EXPECT_EQ (result.differingPixels, 0) << result.message;
}

TEST (EditorGoldenTolerance, CatchesAMovedControlAndABlankLogo)
{
    if (GoldenImage::isUpdating())
        GTEST_SKIP() << "goldens are being rewritten";

    const auto golden = GoldenImage::loadPng (GoldenImage::getGoldenFolder().getChildFile ("editor-defaults@1x.png"));
    ASSERT_TRUE (golden.isValid());

    FrozenEditor frozen (states[0], 1.0);
    auto& view = frozen.editor->getView();
    ASSERT_TRUE (GoldenImage::compare (frozen.picture(), golden).matches);

    // Two view units to the right: a shift a user would never notice.
    view.resetButton.setTopLeftPosition (view.resetButton.getPosition() + juce::Point<int> (2, 0));
    EXPECT_FALSE (GoldenImage::compare (frozen.picture(), golden).matches) << "moved reset button";
    view.resized();

    view.logo.setVisible (false);
    EXPECT_FALSE (GoldenImage::compare (frozen.picture(), golden).matches) << "blank logo";
    view.logo.setVisible (true);

    // One letter of a caption.
    view.toneKnob.caption.setText ("TONF", juce::dontSendNotification);
    EXPECT_FALSE (GoldenImage::compare (frozen.picture(), golden).matches) << "caption text";
    view.toneKnob.caption.setText ("TONE", juce::dontSendNotification);

    EXPECT_TRUE (GoldenImage::compare (frozen.picture(), golden).matches);
}
