/*
 * Runs the VST3 and the LV2 build of the plug-in through the same command-line renderer and checks
 * that they agree in reported info, parameters, rendered audio and saved state. A test writes its
 * input into the fixture's folder, builds argument lists, calls render, and then judges the exit
 * code, the printed text and the files left behind. The state tests also load the LV2 inside the
 * test process, through lv2HostStateText, to get a host's state text that they pass on or damage.
 */
#include "tests/module/ModuleFixture.h"
#include "tests/module/RenderCliFixture.h"

#include <map>

using namespace RenderCliFixture;

namespace
{
    using RenderCli = Folder;

    // Parses the digits that follow the first "latency: ". Text without that label gives an empty
    // string and so 0, the same as a true latency of 0; callers must rule out 0 before comparing
    // two results.
    int latencyIn (const juce::String& info)
    {
        return info.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
    }
}

TEST_F (RenderCli, LoadingTheLv2PrintsNoError)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 16, 2000);

    for (const auto& args : { juce::StringArray { "--plugin", lv2(), "--info" },
                              juce::StringArray { "--plugin", lv2(), "--list-params" },
                              juce::StringArray { "--plugin", lv2(), "--in", in.getFullPathName(),
                                                  "--out", file ("out.wav").getFullPathName() } })
    {
        // Names the failing argument list, since the three runs share the same checks.
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = render (args);
        EXPECT_EQ (run.exitCode, 0);
        // Case is ignored here, so "Error" or "ERROR" in the output also fails, even when the exit
        // code is 0.
        EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;
    }
}

TEST_F (RenderCli, Lv2InfoReportsItsLatencyPortAndLayoutsTruthfully)
{
    const auto vst3Info = render ({ "--plugin", vst3(), "--info" });
    const auto lv2Info = render ({ "--plugin", lv2(), "--info" });
    ASSERT_EQ (vst3Info.exitCode, 0) << vst3Info.output;
    ASSERT_EQ (lv2Info.exitCode, 0) << lv2Info.output;

    // Must hold as well as the next check: if both listings lacked the label, both values would be
    // 0 and would compare equal.
    EXPECT_GT (latencyIn (vst3Info.output), 0);
    EXPECT_EQ (latencyIn (lv2Info.output), latencyIn (vst3Info.output));
    EXPECT_TRUE (lv2Info.output.contains ("format: LV2"));
    EXPECT_TRUE (lv2Info.output.contains ("stereo->stereo: yes"));
    EXPECT_TRUE (lv2Info.output.contains ("mono->mono: no (the ports are stereo only; a mono file is rendered through both)"))
        << lv2Info.output;
    // The newline in the text pins the end of the line, so a "yes" followed by a remark such as
    // the LV2's would not match.
    EXPECT_TRUE (vst3Info.output.contains ("mono->mono: yes\n")) << vst3Info.output;

    // The same 28 parameters with the same defaults and ranges; JUCE's LV2
    // host lists them in its own order.
    auto byId = [] (const juce::String& listing) {
        // Keyed by the second column, the parameter id, which removes the order from the
        // comparison. A repeated id overwrites its earlier row, so the map ends up with fewer than
        // 28 entries and the size check fails.
        std::map<juce::String, juce::StringArray> rows;

        for (auto& line : juce::StringArray::fromLines (listing.trim()))
        {
            // Splits at tabs with no quote characters. Empty fields are kept, so the fixed column
            // numbers used below still point at the same columns.
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            rows[fields[1]] = fields;
        }

        return rows;
    };

    const auto vst3List = byId (render ({ "--plugin", vst3(), "--list-params" }).output);
    const auto lv2List = byId (render ({ "--plugin", lv2(), "--list-params" }).output);
    // Equal sizes here, and the lookup of each VST3 id in the LV2 map below, together prove that
    // both formats have the same set of ids.
    ASSERT_EQ (vst3List.size(), 28u);
    ASSERT_EQ (lv2List.size(), 28u);

    for (auto& [id, a] : vst3List)
    {
        SCOPED_TRACE (id);
        // Fatal, because at() on the next line throws for an id that is not in the map.
        ASSERT_EQ (lv2List.count (id), 1u);
        const auto& b = lv2List.at (id);
        EXPECT_NEAR (a[3].getDoubleValue(), b[3].getDoubleValue(), 1.0e-6);  // default
        EXPECT_NEAR (a[6].getDoubleValue(), b[6].getDoubleValue(), 1.0e-4);  // minimum
        EXPECT_NEAR (a[7].getDoubleValue(), b[7].getDoubleValue(), 1.0e-4);  // maximum
    }
}

// Renders each case through both formats, in stereo and in mono, and compares the results with
// each other and with the input. The second comparison matters: two plug-ins that both did nothing
// would agree perfectly.
TEST_F (RenderCli, Vst3AndLv2RenderTheSame)
{
    struct Case
    {
        const char* name;
        // Appended to the common arguments; an empty list leaves the plug-in at its defaults.
        juce::StringArray args;
        bool outputIsInput;   // bypassed or all dry throughout
    };

    // The automation case switches bypass on for only part of the file, so its output must still
    // differ from the input and its flag is false.
    const Case cases[] = {
        { "defaults",                 {}, false },
        { "bypass",                   { "--set", "bypass=on" }, true },
        { "mix 0",                    { "--set", "mix=0", "--set", "fuzz=0.9" }, true },
        { "settings",                 { "--set", "mode=Silicon", "--set", "fuzz=0.8", "--set", "tone=0.3", "--set", "gate=-50",
                                        "--set", "inMidGain=6", "--set", "outHighFreq=9000", "--set", "inMidQ=2.5",
                                        "--set", "autogain=off", "--set", "volume=-3" }, false },
        { "fuzz type change",         { "--at", "0.05", "mode=Tube", "--at", "0.11", "mode=Germanium" }, false },
        { "automation",               { "--at", "0.02", "fuzz=0.95", "--at", "0.07", "bypass=on", "--at", "0.12", "bypass=off",
                                        "--at", "0.13", "outMidFreq=2500" }, false },
    };

    for (int channels : { 2, 1 })
    {
        // 9000 frames are not a whole number of 256-frame blocks: 35 x 256 = 8960, which leaves
        // 40.
        const auto in = writeWav ("in.wav", channels, 48000.0, 32, 9000);
        // Read back from the file, so the exact comparisons below use the values as stored and not
        // as generated.
        const auto original = read (in);

        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (channels) + " channel(s)");
            juce::StringArray common { "--in", in.getFullPathName(), "--block", "256" };
            common.addArray (c.args);

            // Both lists start from one copy of the shared options and differ only in the plug-in
            // and the output file.
            auto fromVst3 = common, fromLv2 = common;
            fromVst3.addArray (juce::StringArray { "--plugin", vst3(), "--out", file ("vst3.wav").getFullPathName() });
            fromLv2.addArray (juce::StringArray { "--plugin", lv2(), "--out", file ("lv2.wav").getFullPathName() });

            const auto vst3Run = render (fromVst3);
            const auto lv2Run = render (fromLv2);
            // The output names are reused from case to case, so a failed run must stop here before
            // an earlier case's file could be read as its result.
            ASSERT_EQ (vst3Run.exitCode, 0) << vst3Run.output;
            ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.output;
            EXPECT_FALSE (lv2Run.output.contains ("error")) << lv2Run.output;

            const auto a = read (file ("vst3.wav")), b = read (file ("lv2.wav"));
            ASSERT_EQ (a.samples.getNumSamples(), 9000);
            // 1.0e-5 is 100 dB below full scale: room for rounding, but not for an audible
            // difference.
            EXPECT_LE (maxDifference (a, b), 1.0e-5f);

            // Compensated: a bypassed or dry render is the input itself; any other is not.
            if (c.outputIsInput)
                EXPECT_EQ (maxDifference (original, b), 0.0f);
            else
                EXPECT_GT (maxDifference (original, b), 0.01f);
        }
    }
}

namespace
{
    // An LV2 host's state text of the plug-in, from an instance with gateFloor at -20.
    juce::String lv2HostStateText()
    {
        auto plugin = ModuleFixture::load (ModuleFixture::lv2Bundle());

        // Gives empty text when the plug-in did not load; both callers catch that by looking for
        // "lv2:appliesTo".
        if (plugin.loaded.instance == nullptr)
            return {};

        juce::String error;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE (PluginHost::applySetting (*plugin, "gateFloor", "-20", error)) << error;
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        return hostState.toString();
    }
}

// Passes settings from a VST3 state file to the LV2, which saves them again, and then from an LV2
// host's text to the renderer. Each time the values are read from the last file in the chain.
TEST_F (RenderCli, StatesCarryAcrossFormats)
{
    const auto in = writeWav ("in.wav", 2, 44100.0, 24, 6000);
    const auto saved = file ("vst3.state");
    // Bypass makes this output equal the input, so the two formats can be compared exactly
    // although fuzz and mode are changed.
    ASSERT_EQ (render ({ "--plugin", vst3(), "--in", in.getFullPathName(), "--out", file ("a.wav").getFullPathName(),
                         "--set", "fuzz=0.85", "--set", "mode=Tube", "--set", "bypass=on",
                         "--save-state", saved.getFullPathName() }).exitCode, 0);

    // The VST3's saved state restores the same settings in the LV2, and back.
    const auto again = file ("lv2.state");
    // No --set is given here, so the settings can come only from the saved file.
    ASSERT_EQ (render ({ "--plugin", lv2(), "--in", in.getFullPathName(), "--out", file ("b.wav").getFullPathName(),
                         "--state", saved.getFullPathName(), "--save-state", again.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (maxDifference (read (file ("a.wav")), read (file ("b.wav"))), 0.0f);   // both bypassed: the input

    juce::MemoryBlock first, second;
    ASSERT_TRUE (saved.loadFileAsData (first));
    ASSERT_TRUE (again.loadFileAsData (second));
    // Bypass hides fuzz and mode in the audio, so this comparison is the one that shows they were
    // carried over.
    EXPECT_EQ (PluginState::parameterValues (first), PluginState::parameterValues (second));

    // An LV2 host's own state text of the plug-in is read as well.
    const auto lv2Text = lv2HostStateText();
    ASSERT_TRUE (lv2Text.contains ("lv2:appliesTo"));
    const auto textFile = file ("host.ttl");
    textFile.replaceWithText (lv2Text);
    const auto fromText = file ("fromText.state");
    const auto textRun = render ({ "--plugin", lv2(), "--in", in.getFullPathName(), "--out", file ("c.wav").getFullPathName(),
                                   "--state", textFile.getFullPathName(), "--save-state", fromText.getFullPathName() });
    ASSERT_EQ (textRun.exitCode, 0) << textRun.output;
    juce::MemoryBlock restored;
    ASSERT_TRUE (fromText.loadFileAsData (restored));
    // The -20 set in lv2HostStateText has passed through the host text, the renderer and a newly
    // saved state. It is a whole number, so an exact comparison is fair.
    EXPECT_EQ (PluginState::parameterValues (restored)["gateFloor"].getDoubleValue(), -20.0);
}

TEST_F (RenderCli, DamagedStateFilesAreRefused)
{
    const auto in = writeWav ("in.wav", 2, 44100.0, 24, 2000);
    const auto lv2Text = lv2HostStateText();
    // With empty text the three cut cases would all shrink to the empty file, which has its own
    // row.
    ASSERT_TRUE (lv2Text.contains ("lv2:appliesTo"));

    // Damaged states never reach the plug-in: one line, nothing written.
    const auto utf8 = lv2Text.toStdString();
    struct Damaged { juce::String name; std::string bytes; const char* bundle; const char* fragment; };
    // Byte strings with zeros in them carry explicit lengths; without one, the binary junk would
    // end at its first zero, after 3 of its 8 bytes. The text for another plug-in only gets a
    // prefix inside its address, so its damage is the mismatch and not the syntax.
    const Damaged damaged[] = {
        { "LV2 text cut at 60 bytes",  utf8.substr (0, 60),                   KFUZZ_LV2_PATH,  "damaged LV2 state text" },
        { "LV2 text cut in half",      utf8.substr (0, utf8.size() / 2),      KFUZZ_LV2_PATH,  "damaged LV2 state text" },
        { "LV2 text without its end",  utf8.substr (0, utf8.size() - 4),      KFUZZ_LV2_PATH,  "damaged LV2 state text" },
        { "LV2 text for another plug-in",
          juce::String (lv2Text).replace ("lv2:appliesTo <", "lv2:appliesTo <urn:other").toStdString(),
                                                                              KFUZZ_LV2_PATH,  "is not for this plug-in" },
        { "LV2 text given to the VST3", utf8,                                 KFUZZ_VST3_PATH, "not a saved state of this plug-in" },
        { "empty file",                std::string(),                         KFUZZ_LV2_PATH,  "damaged state file" },
        { "binary junk",               std::string ("\x01\xff\xfe\x00junk", 8), KFUZZ_LV2_PATH, "damaged state file" },
        { "blob with junk XML",        std::string ("VC2!\x05\x00\x00\x00<x/>\x00", 13), KFUZZ_LV2_PATH, "damaged state file" },
        { "blob cut short",            std::string ("VC2!\x40\x00", 6),       KFUZZ_VST3_PATH, "damaged state file" },
    };

    // Counted once the input exists, so a refused run may add just the state file itself.
    const auto before = filesInFolder();

    for (auto& d : damaged)
    {
        SCOPED_TRACE (d.name);
        const auto stateFile = file ("damaged.state");
        ASSERT_TRUE (d.bytes.empty() ? stateFile.create().wasOk()   // replaceWithData deletes for no bytes
                                     : stateFile.replaceWithData (d.bytes.data(), d.bytes.size()));
        const auto out = file ("out.wav");
        const auto run = render ({ "--plugin", d.bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                   "--state", stateFile.getFullPathName() });
        expectOneLineError (run, d.fragment);
        EXPECT_TRUE (run.output.contains ("damaged.state: ")) << run.output;
        EXPECT_FALSE (out.exists());
        // Also catches an output left under some other name, which the check on out.wav would
        // miss.
        EXPECT_EQ (filesInFolder(), before + 1);
        stateFile.deleteFile();
    }
}
