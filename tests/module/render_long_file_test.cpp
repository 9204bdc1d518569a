#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

// Files longer than the pieces the render host reads and writes at a time
// (64k frames), ending in a part piece.
namespace
{
    using RenderLongFile = Folder;

    constexpr int longFrames = 3 * 65536 + 1234;
    constexpr double rate = 48000.0;

    // The 32-bit float WAV JUCE's own writer makes of `audio`.
    juce::MemoryBlock floatWavBytes (const juce::AudioBuffer<float>& audio)
    {
        juce::MemoryBlock bytes;

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                     (unsigned int) audio.getNumChannels(), 32, {}, 0));
            EXPECT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        return bytes;
    }

    juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& audio, int delay)
    {
        juce::AudioBuffer<float> result (audio.getNumChannels(), audio.getNumSamples());
        result.clear();

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = delay; i < audio.getNumSamples(); ++i)
                result.setSample (c, i, audio.getSample (c, i - delay));

        return result;
    }

    juce::MemoryBlock contents (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        return bytes;
    }

    int latencyOf (const juce::String& plugin)
    {
        const auto info = render ({ "--plugin", plugin, "--info" });
        return info.output.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    }

    // kfuzz-render under a limit on the size of any file it writes.
    Run renderWithFileSizeLimit (juce::int64 bytes, juce::StringArray args)
    {
        args.insert (0, KFUZZ_RENDER_PATH);
        args.insert (0, "--fsize=" + juce::String (bytes));
        args.insert (0, "prlimit");
        return runCommand (args);
    }
}

// A bypassed render hands back its input, so every sample of the output file
// shows whether the pieces were joined in the right places: across block
// sizes that do and do not divide a piece, with and without the latency
// shifting the output against the input, mono through the stereo-only LV2,
// and with the output written over the input it is still reading.
TEST_F (RenderLongFile, BypassedLongRenderIsTheInputByteForByte)
{
    const auto latency = latencyOf (vst3());
    ASSERT_GT (latency, 0);

    struct Case { int channels; const char* block; bool compensate; bool lv2; bool inPlace; };
    const Case cases[] = {
        { 2, "512",   true,  false, false },
        { 2, "37",    true,  false, false },
        { 1, "65536", true,  false, false },
        { 2, "4096",  false, false, false },
        { 1, "300",   true,  true,  false },
        { 2, "512",   false, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, block " + c.block + (c.compensate ? "" : ", not compensated")
                      + (c.lv2 ? ", LV2" : "") + (c.inPlace ? ", in place" : ""));
        const auto signal = testSignal (c.channels, longFrames);
        const auto in = writeWav ("in.wav", signal, rate, 32);
        const auto out = c.inPlace ? in : file ("out.wav");
        const auto before = filesInFolder();

        juce::StringArray args { "--plugin", c.lv2 ? lv2() : vst3(), "--in", in.getFullPathName(),
                                 "--out", out.getFullPathName(), "--set", "bypass=on", "--block", c.block };

        if (! c.compensate)
            args.add ("--no-compensate");

        const auto run = render (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto expected = floatWavBytes (c.compensate ? signal : delayed (signal, latency));
        const auto written = contents (out);
        ASSERT_EQ (written.getSize(), expected.getSize());

        if (written != expected)
        {
            const auto* a = static_cast<const char*> (written.getData());
            const auto* b = static_cast<const char*> (expected.getData());
            size_t first = 0;

            while (a[first] == b[first])
                ++first;

            ADD_FAILURE() << "the files part at byte " << first << " of " << expected.getSize();
        }

        EXPECT_EQ (filesInFolder(), before + (c.inPlace ? 0 : 1));
        file ("in.wav").deleteFile();
        file ("out.wav").deleteFile();
    }
}

// The file system refuses the output part-way: early in the first piece, just
// after it (the next write starts at the limit, which raises SIGXFSZ), or
// only the last bytes. Either way the render fails with one line, the
// temporary file goes, and a file already at the target keeps its bytes.
TEST_F (RenderLongFile, OutputThatCannotBeWrittenInFullLeavesNothingBehind)
{
    const auto signal = testSignal (2, longFrames);
    const auto in = writeWav ("in.wav", signal, rate, 32);
    const auto fullSize = (juce::int64) floatWavBytes (signal).getSize();
    const auto out = file ("out.wav");
    const auto firstPieceEnd = fullSize - (juce::int64) (longFrames - 65536) * 2 * 4;

    struct Case { juce::int64 limit; bool targetExists; };
    const Case cases[] = {
        { 100000,         false },
        { firstPieceEnd,  false },
        { fullSize - 100, false },
        { 100000,         true },
        { fullSize - 1,   true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("limit " + juce::String (c.limit) + (c.targetExists ? ", target exists" : ""));
        out.deleteFile();
        const juce::MemoryBlock earlier ("an earlier render", 17);

        if (c.targetExists)
            ASSERT_TRUE (out.replaceWithData (earlier.getData(), earlier.getSize()));

        const auto before = filesInFolder();
        const auto run = renderWithFileSizeLimit (c.limit, { "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                                            "--set", "bypass=on" });
        expectOneLineError (run, "cannot write " + out.getFullPathName());
        EXPECT_EQ (filesInFolder(), before);

        if (c.targetExists)
            EXPECT_TRUE (contents (out) == earlier);
        else
            EXPECT_FALSE (out.exists());
    }

    // The same render with room for the whole file succeeds.
    ASSERT_EQ (renderWithFileSizeLimit (fullSize, { "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                                   "--set", "bypass=on" }).exitCode, 0);
    EXPECT_TRUE (contents (out) == floatWavBytes (signal));
}
