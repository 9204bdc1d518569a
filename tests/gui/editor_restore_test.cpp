#include "tests/gui/editor_TestSupport.h"

using namespace EditorTesting;

namespace
{
    // The state a host keeps for a processor whose editor properties are set so.
    juce::MemoryBlock savedWith (double scale, bool inputOpen, bool outputOpen)
    {
        RudoZedProcessor source;
        source.setEditorProperty (StateProperties::uiScale, scale);
        source.setEditorProperty (StateProperties::inputEqOpen, inputOpen);
        source.setEditorProperty (StateProperties::outputEqOpen, outputOpen);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }
}

// A host restores a project while the editor is open: the window takes the
// project's scale and panels at the view's next tick, as if opened with it.
TEST (EditorRestore, OpenEditorFollowsARestoredState)
{
    struct Case { double scale; bool inputOpen, outputOpen; int width, height; };
    const Case cases[] = {
        { 1.5,  true,  false, juce::roundToInt (864.0 * (548 + 240) / 576.0), 864 },
        { 0.75, true,  true,  juce::roundToInt (432.0 * (548 + 480) / 576.0), 432 },
        { 1.0,  false, false, 548, 576 },
    };

    RudoZedProcessor processor;
    auto editor = openEditor (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.inputOpen ? " in" : "") + (c.outputOpen ? " out" : ""));
        const auto state = savedWith (c.scale, c.inputOpen, c.outputOpen);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        editor->getView().timerCallback();

        EXPECT_FLOAT_EQ (editor->getCurrentScale(), (float) c.scale);
        EXPECT_EQ (editor->getView().inputEqOpen, c.inputOpen);
        EXPECT_EQ (editor->getView().outputEqOpen, c.outputOpen);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->getWidth(), c.width);

        // The tree keeps what was restored: the editor writes nothing else back.
        EXPECT_DOUBLE_EQ ((double) rootProperty (processor, StateProperties::uiScale), c.scale);
    }
}
