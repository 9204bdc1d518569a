/*
 * Checks the render program as its user meets it: each test writes a small WAV file, runs the
 * program, and looks at the exit code, the printed text and the files left behind. Bypassed
 * renders serve where the expected samples are known exactly, namely the input itself, in place or
 * delayed by the latency. Other tests compare two renders that must agree, through a saved state
 * or a bundle copied elsewhere. The remaining ones pin down the error lines and the text of --info
 * and --list-params.
 */
#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

namespace
{
    using RenderCli = Folder;
}

TEST_F (RenderCli, BypassedRenderReturnsTheInputExactlyInEveryInputFormat)
{
    struct Case { int channels; double rate; int bits; };
    // The rows mix mono and stereo with integer and float files and rates from 22.05 to 96 kHz.
    // Each round overwrites in.wav and out.wav.
    for (auto c : { Case { 1, 44100.0, 16 }, Case { 2, 48000.0, 24 }, Case { 2, 96000.0, 32 }, Case { 1, 22050.0, 24 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.rate) + " Hz, " + juce::String (c.bits) + " bit");
        const auto in = writeWav ("in.wav", c.channels, c.rate, c.bits);
        const auto out = file ("out.wav");
        const auto run = render ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--set", "bypass=on",
                                   "--block", "300" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("realtime factor")) << run.output;

        // The comparison is exact, with no tolerance: the output is stored as 32-bit float, so
        // writing it rounds nothing. Latency is compensated unless --no-compensate is given, so
        // sample i must match sample i.
        const auto original = read (in), rendered = read (out);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.samples.getNumSamples(), original.samples.getNumSamples());
        EXPECT_EQ (rendered.sampleRate, c.rate);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < original.samples.getNumSamples(); ++i)
                ASSERT_EQ (rendered.samples.getSample (ch, i), original.samples.getSample (ch, i)) << ch << ":" << i;
    }
}

TEST_F (RenderCli, OutputIsThirtyTwoBitFloat)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 16);
    const auto out = file ("out.wav");
    ASSERT_EQ (render ({ "--in", in.getFullPathName(), "--out", out.getFullPathName() }).exitCode, 0);

    juce::WavAudioFormat wav;
    // The reader takes over the stream, which is why it is released here; the true makes
    // createReaderFor delete it if the file cannot be opened as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Both checks are needed, since a 32-bit WAV file can hold integers as well.
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
}

TEST_F (RenderCli, WithoutCompensationTheStreamIsDelayedByTheLatency)
{
    const auto in = writeWav ("in.wav", 1, 48000.0, 32);
    const auto out = file ("out.wav");
    ASSERT_EQ (render ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--set", "bypass=1",
                         "--no-compensate" }).exitCode, 0);

    // The latency is taken from the program's own report. If the line were missing, getIntValue
    // would give 0, and the assertion stops the test before it compares an undelayed stream.
    const auto info = render ({ "--info" });
    const auto latency = info.output.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    ASSERT_GT (latency, 0) << info.output;

    const auto original = read (in), rendered = read (out);
    ASSERT_EQ (rendered.samples.getNumSamples(), original.samples.getNumSamples());

    // The output is as long as the input, so it begins with latency zeros and the input's last
    // latency samples drop off its end.
    for (int i = 0; i < original.samples.getNumSamples(); ++i)
        ASSERT_EQ (rendered.samples.getSample (0, i), i < latency ? 0.0f : original.samples.getSample (0, i - latency)) << i;
}

TEST_F (RenderCli, SavedStateReproducesTheRender)
{
    const auto in = writeWav ("in.wav", 2, 44100.0, 24);
    const auto state = file ("settings.state");
    ASSERT_EQ (render ({ "--in", in.getFullPathName(), "--out", file ("a.wav").getFullPathName(),
                         "--set", "fuzz=0.85", "--set", "mode=Silicon", "--set", "gate=off", "--set", "inHighFreq=2.5k",
                         "--save-state", state.getFullPathName() }).exitCode, 0);
    // This run names no parameter, so whatever it has in common with the first must come through
    // the state file.
    ASSERT_EQ (render ({ "--in", in.getFullPathName(), "--out", file ("b.wav").getFullPathName(),
                         "--state", state.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock blob;
    ASSERT_TRUE (state.loadFileAsData (blob));
    // These are the four bytes that JUCE's copyXmlToBinary puts at the head of its data; the first
    // four bytes are checked before the XML is read.
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    // Silicon is the second mode, index 1. This value and 2500 are exact in a float and are
    // compared as such; 0.85 is not, and gets a tolerance.
    EXPECT_EQ (xml->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 1.0);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "fuzz")->getDoubleAttribute ("value"), 0.85, 1.0e-6);
    EXPECT_EQ (xml->getChildByAttribute ("id", "inHighFreq")->getDoubleAttribute ("value"), 2500.0);

    juce::MemoryBlock first, second;
    ASSERT_TRUE (file ("a.wav").loadFileAsData (first));
    ASSERT_TRUE (file ("b.wav").loadFileAsData (second));
    // More than 9000 frames of 2 channels with 4 bytes each, 72000 bytes: two empty or cut-off
    // files would be equal too.
    EXPECT_GT (first.getSize(), 9000u * 2 * 4);
    EXPECT_TRUE (first == second) << "the restored state renders differently";
}

TEST_F (RenderCli, BadInputGetsOneClearLineAndNoOutput)
{
    const auto wav = writeWav ("in.wav", 1, 48000.0, 16);
    // The name ends in .wav, so the refusal has to come from the content.
    const auto notWav = file ("notes.wav");
    notWav.replaceWithText ("this is not audio");
    // This bundle has the folder layout of a real one, with text in place of the module, so the
    // path exists and it is loading the module that must fail.
    const auto garbageBundle = file ("Broken.vst3");
    garbageBundle.getChildFile ("Contents/x86_64-linux").createDirectory();
    garbageBundle.getChildFile ("Contents/x86_64-linux/Broken.so").replaceWithText ("not a module");
    const auto out = file ("out.wav").getFullPathName();
    // Counted after all the bad inputs are in place: from here on no case may add or remove a
    // file.
    const auto before = filesInFolder();

    // Each row should break one thing and leave the rest valid, so that the fragment shows which
    // check spoke up.
    struct Case { juce::StringArray args; const char* fragment; };
    const Case cases[] = {
        { { "--in", file ("missing.wav").getFullPathName(), "--out", out }, "input file not found" },
        { { "--in", notWav.getFullPathName(), "--out", out }, "not a WAV file" },
        { { "--in", wav.getFullPathName(), "--out", out, "--set", "loudness=3" }, "unknown parameter ID: loudness" },
        { { "--in", wav.getFullPathName(), "--out", out, "--set", "gate=banana" }, "cannot read \"banana\"" },
        { { "--in", wav.getFullPathName(), "--out", out, "--set", "mode=Fuzzface" }, "cannot read \"Fuzzface\"" },
        { { "--in", wav.getFullPathName(), "--out", out, "--plugin", file ("nothing.vst3").getFullPathName() }, "plug-in not found" },
        { { "--in", wav.getFullPathName(), "--out", out, "--plugin", garbageBundle.getFullPathName() }, "plug-in" },
        { { "--in", wav.getFullPathName(), "--out", file ("no/such/folder/out.wav").getFullPathName() }, "cannot write" },
        { { "--in", wav.getFullPathName(), "--out", out, "--state", file ("missing.state").getFullPathName() }, "cannot read the state file" },
        { { "--in", wav.getFullPathName(), "--out", out, "--block", "0" }, "--block" },
        { { "--in", wav.getFullPathName() }, "needs both --in and --out" },
        { { "--frobnicate" }, "unknown option" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = render (c.args);
        expectOneLineError (run, c.fragment);
        EXPECT_FALSE (juce::File (out).exists());
        EXPECT_EQ (filesInFolder(), before);
    }
}

TEST_F (RenderCli, InfoAndParameterListing)
{
    const auto info = render ({ "--info" });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("name: Kestrovan Fuzz"));
    EXPECT_TRUE (info.output.contains ("id: ABCDEF019182FAEB4B74766E4B7A6678"));
    EXPECT_TRUE (info.output.contains ("id: ABCDEF011234ABCD4B74766E4B7A6678"));
    EXPECT_TRUE (info.output.contains ("mono->mono: yes"));
    EXPECT_TRUE (info.output.contains ("stereo->mono: no"));

    const auto list = render ({ "--list-params" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    const auto lines = juce::StringArray::fromLines (list.output.trim());
    ASSERT_EQ (lines.size(), 28);
    // The columns are index, ID, name, value, the value as text, unit, minimum and maximum. A
    // parameter without a unit leaves its column empty, hence the two tabs in a row. Value and
    // text can differ, as with gate, where -96 reads "Off".
    EXPECT_EQ (lines[0], "0\tfuzz\tFuzz\t0.3\t30\t\t0\t1");
    EXPECT_EQ (lines[2], "2\tgate\tGate\t-96\tOff\tdB\t-96\t0");
    EXPECT_EQ (lines[20], "20\tmode\tMode\t0\tGermanium\t\t0\t2");
    EXPECT_EQ (lines[22], "22\tinMidQ\tIn Mid Q\t0.8\t0.80\t\t0.4\t4");
    // The text column holds a character outside ASCII, written as its UTF-8 bytes; fromUTF8 is
    // needed because a juce::String made straight from a char literal expects ASCII.
    EXPECT_EQ (lines[27], juce::String::fromUTF8 ("27\tgateFloor\tGate Floor\t-60\t-\xe2\x88\x9e\tdB\t-60\t0"));
}

// Both bundles load and render from a folder whose name is not ASCII (a user
// name with an accent, a localised "Plug-ins" folder).
TEST_F (RenderCli, BundlesLoadFromANonAsciiFolder)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 24, 4800);
    const auto place = file (juce::String::fromUTF8 ("Plug-ins \xc3\xa9\xc3\xbc \xe6\x97\xa5"));

    for (const auto& bundle : { juce::File (vst3()), juce::File (lv2()) })
    {
        SCOPED_TRACE (bundle.getFileName());
        // The bundle keeps its own name and only the folder above it changes, so a failure points
        // to the path and not to a renamed bundle.
        const auto copy = place.getChildFile (bundle.getFileName());
        ASSERT_TRUE (bundle.copyDirectoryTo (copy));

        // The reference is rendered from the bundle's usual place with the same input and
        // settings, so where the bundle lies is the one difference between the two runs.
        const auto reference = render ({ "--plugin", bundle.getFullPathName(), "--in", in.getFullPathName(),
                                         "--out", file ("reference.wav").getFullPathName(), "--set", "fuzz=0.8" });
        ASSERT_EQ (reference.exitCode, 0) << reference.output;

        const auto run = render ({ "--plugin", copy.getFullPathName(), "--in", in.getFullPathName(),
                                   "--out", file ("moved.wav").getFullPathName(), "--set", "fuzz=0.8" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // Loading alone is not enough: the copy has to give the very same samples, with a largest
        // difference of exactly 0.
        EXPECT_EQ (maxDifference (read (file ("reference.wav")), read (file ("moved.wav"))), 0.0f);
    }
}
