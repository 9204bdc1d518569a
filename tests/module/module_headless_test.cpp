#include "tests/module/RenderCliFixture.h"

// A host without a display: the plug-in renders, never connects to an X
// server (with DISPLAY unset JUCE used to try ":0.0"), and an editor simply
// cannot open. strace records every connect() of the render host and the
// plug-in it loads.
namespace
{
    struct Headless : RenderCliFixture::Folder
    {
        // The render host with DISPLAY removed, under strace; the connects it made.
        RenderCliFixture::Run renderWithoutDisplay (const juce::StringArray& args, juce::String& connects)
        {
            const auto log = file ("connects.txt");
            // LeakSanitizer cannot run under a tracer: the sanitizer build checks leaks elsewhere.
            juce::StringArray line { "/usr/bin/env", "-u", "DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                     "strace", "-f", "-q", "-e", "trace=connect",
                                     "-o", log.getFullPathName(), KFUZZ_RENDER_PATH };
            line.addArray (args);
            const auto run = RenderCliFixture::runCommand (line);
            connects = log.loadFileAsString();
            log.deleteFile();
            return run;
        }
    };
}

TEST_F (Headless, RendersWithoutADisplayAndNeverConnectsToOne)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 24);

    for (const auto& plugin : { RenderCliFixture::vst3(), RenderCliFixture::lv2() })
    {
        juce::String connects;
        const auto run = renderWithoutDisplay ({ "--plugin", plugin, "--in", input.getFullPathName(),
                                                 "--out", file ("out.wav").getFullPathName() }, connects);

        ASSERT_EQ (run.exitCode, 0) << plugin << ": " << run.output;
        ASSERT_TRUE (connects.contains ("exited with 0")) << "strace recorded nothing: " << connects;
        EXPECT_FALSE (connects.contains ("X11-unix")) << plugin << " connected to an X server:\n" << connects;

        const auto audio = read (file ("out.wav"));
        EXPECT_EQ (audio.samples.getNumSamples(), 9000) << plugin;
        EXPECT_GT (audio.samples.getMagnitude (0, audio.samples.getNumSamples()), 0.01f) << plugin;
    }
}

TEST_F (Headless, AnEditorPictureDrawsOffScreenWithoutConnecting)
{
    juce::String connects;
    const auto run = renderWithoutDisplay ({ "--screenshot", file ("editor.png").getFullPathName() }, connects);

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("editor.png")).isValid());
    EXPECT_FALSE (connects.contains ("X11-unix")) << connects;
}
