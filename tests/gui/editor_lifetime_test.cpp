/*
 * Opens and closes the plug-in editor a hundred times on the test's thread while a second thread
 * keeps calling processBlock on the same processor, then compares the serialised state with a copy
 * taken before the loop. AudioThread owns that second thread for the length of its own scope. In
 * the test it is declared after the processor, so it is destroyed first and no block can run on a
 * dead processor.
 */
#include "tests/gui/editor_TestSupport.h"

#include <atomic>
#include <thread>

using namespace EditorTesting;

namespace
{
    // Runs the processor on its own thread the way a host's audio callback does,
    // with a loud sine so the peak slots are raised all the time.
    class AudioThread
    {
    public:
        explicit AudioThread (RudoZedProcessor& p) : processor (p)
        {
            // Prepared before the thread starts, so the first processBlock already has its rate
            // and block size.
            processor.prepareToPlay (48000.0, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            // The flag has to fall before join, or join would wait forever; the resources go only
            // after join, when no block is in flight.
            running = false;
            thread.join();
            processor.releaseResources();
        }

        int blocksDone() const { return blocks.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (running)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto v = (float) (0.9 * std::sin (phase));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                    // At 220 Hz and 48000 samples a second this is about 0.0288 radians a sample.
                    // The phase carries over from block to block, so the sine has no break at the
                    // joins.
                    phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
                }

                processor.processBlock (buffer, midi);
                ++blocks;
            }
        }

        static constexpr int blockSize = 256;
        RudoZedProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    juce::MemoryBlock savedState (RudoZedProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST (EditorLifetime, OpeningAndClosingWhileAudioRunsLeavesTheStateAlone)
{
    RudoZedProcessor processor;
    setFromHost (processor, ParameterIds::gate, -40.0f);
    processor.parameterState.state.setProperty (StateProperties::outputEqOpen, true, nullptr);

    // The first editor writes uiScale; from then on opening changes nothing.
    delete processor.createEditorIfNeeded();
    const auto before = savedState (processor);

    AudioThread audio (processor);

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<RudoZedEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        auto& view = static_cast<RudoZedEditor&> (*editor).getView();
        // The loop does not run the message loop, so the tick is called by hand.
        view.timerCallback();

        // Cycles 0, 10 and so on up to 90 also paint the editor, ten times in all.
        if (cycle % 10 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());
    }

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    // Without a finished block the comparison below would say nothing about running audio.
    EXPECT_GT (audio.blocksDone(), 0);
    EXPECT_TRUE (savedState (processor) == before);
}
