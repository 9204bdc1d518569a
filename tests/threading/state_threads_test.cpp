#include "editor/RudoZedEditor.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"
#include "tests/gui/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// What a host does at once while a project is open: one thread saves and
// restores the state, as a host's autosave and undo do, one processes audio,
// and the message thread drives the editor (its panels, its scale, its
// controls, the parameter state's own timer). Built under ThreadSanitizer,
// any unsynchronised access among them fails the run.
namespace
{
    // Two saved states that differ in parameters and in the editor's properties.
    juce::MemoryBlock savedState (float fuzz, double scale, bool panelsOpen)
    {
        RudoZedProcessor source;
        auto* parameter = source.parameterState.getParameter (ParameterIds::fuzz);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (fuzz));
        source.setEditorProperty (StateProperties::uiScale, scale);
        source.setEditorProperty (StateProperties::inputEqOpen, panelsOpen);
        source.setEditorProperty (StateProperties::outputEqOpen, panelsOpen);
        juce::MemoryBlock state;
        source.getStateInformation (state);
        return state;
    }

    constexpr int runMilliseconds =
       #if KFUZZ_THREAD_SANITIZE
        4000;
       #else
        1500;
       #endif
}

TEST (StateThreads, SaveAndRestoreWhileAudioRunsAndTheEditorIsUsed)
{
    const juce::MemoryBlock states[] = { savedState (0.9f, 1.5, true), savedState (0.1f, 0.75, false) };

    RudoZedProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    auto editor = std::make_unique<RudoZedEditor> (processor, [] { return std::optional (juce::Rectangle<int> (0, 0, 3840, 2160)); });

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, blocks { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto& next = states[i % 2];
            processor.setStateInformation (next.getData(), (int) next.getSize());
            ++saves;
        }
    });

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // The message thread: the view's tick (meters, following a restore),
    // the panels and the scale the user changes, a knob turned.
    auto& view = editor->getView();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) runMilliseconds;

    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        view.timerCallback();
        view.toggleEqPanel (i % 3 == 0);
        editor->setSize (juce::roundToInt (548.0f * (0.7f + 0.1f * (float) (i % 8))),
                         juce::roundToInt (576.0f * (0.7f + 0.1f * (float) (i % 8))));
        view.fuzzKnob.slider.setValue (view.fuzzKnob.slider.getMinimum() + 0.01 * (i % 100)
                                           * (view.fuzzKnob.slider.getMaximum() - view.fuzzKnob.slider.getMinimum()));
        MessagePump::runFor (1);
    }

    stop = true;
    host.join();
    audio.join();
    editor.reset();

    EXPECT_GT (saves.load(), 10);
    EXPECT_GT (blocks.load(), 10);
}
