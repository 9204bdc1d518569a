#include "tests/module/ModuleFixture.h"
#include "tools/render/XErrorGuard.h"

#include <thread>

// The host opens and closes the built module's editor while its audio thread
// keeps processing; nothing may crash, leak or touch the parameters. Run
// under the sanitizers too, as part of the sanitizer build.
TEST (ModuleEditor, HundredOpenCloseCyclesWhileAudioRuns)
{
    auto plugin = ModuleFixture::load (ModuleFixture::vst3Bundle(), 48000.0, 256);
    ASSERT_NE (plugin.loaded.instance, nullptr);
    juce::String error;
    ASSERT_TRUE (PluginHost::applySetting (*plugin, "fuzz", "0.7", error)) << error;
    plugin->prepareToPlay (48000.0, 256);
    const auto stateBefore = PluginState::get (*plugin);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (5);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.4f * (random.nextFloat() - 0.5f));

            plugin->processBlock (buffer, midi);

            if (ModuleFixture::checkedPeak (buffer) < 0.0f)
                finite = false;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    const XErrorGuard bareXServer;

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "cycle " << cycle;
        editor->setVisible (true);
        editor->addToDesktop (0);

        // Let the editor's timers run once or twice, as in a real host.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 10 == 0 ? 60 : 5);
        editor->removeFromDesktop();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (finite.load());
    // The editor stores its scale on the state's root the first time it opens;
    // the parameters stay exactly as they were.
    const auto stateAfter = PluginState::get (*plugin);
    EXPECT_EQ (PluginState::parameterValues (stateAfter), PluginState::parameterValues (stateBefore));
    auto xml = juce::AudioProcessor::getXmlFromBinary (stateAfter.getData(), (int) stateAfter.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("uiScale"), 1.0);
    plugin->releaseResources();
}

#include "tests/support/GoldenImage.h"

// What the built VST3 shows in a host's window, read back from the X server,
// is the picture the component tests keep as golden: the module draws with
// its own embedded font and nothing of the machine's.
TEST (ModuleEditor, TheHostedEditorMatchesTheGoldenPictures)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto* scale : { "1", "2" })
    {
        SCOPED_TRACE (scale);
        const auto png = folder.getChildFile (juce::String ("editor@") + scale + "x.png");

        // Scale 2 needs a taller screen than the tests' own, or the editor fits itself to it.
        juce::StringArray args { "xvfb-run", "-a", "-s", "-screen 0 2400x1400x24" };
        args.addArray ({ KFUZZ_RENDER_PATH, "--plugin", ModuleFixture::vst3Bundle().getFullPathName(),
                         "--screenshot", png.getFullPathName(), "--scale", scale });

        juce::ChildProcess render;
        ASSERT_TRUE (render.start (args));
        const auto output = render.readAllProcessOutput();
        ASSERT_TRUE (render.waitForProcessToFinish (60000));
        ASSERT_EQ (render.getExitCode(), 0u) << output;

        const auto shot = GoldenImage::loadPng (png);
        const auto golden = GoldenImage::loadPng (GoldenImage::getGoldenFolder().getChildFile (juce::String ("editor-defaults@") + scale + "x.png"));
        const auto result = GoldenImage::compare (shot, golden);
        EXPECT_TRUE (result.matches) << result.message;
    }

    folder.deleteRecursively();
}
