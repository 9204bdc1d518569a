/*
 * Feeds --set and --at arguments to the render program and reads the outcome from the state file
 * the same run saves, not from the audio. renderWith clears old outputs and starts the run, and
 * savedValue then looks a parameter up in the saved state by its ID. One test walks a table of
 * accepted and refused forms; the other takes the limits from the program's own --list-params and
 * sets them all. Both go through the VST3 and the LV2 bundle, because the two do not accept the
 * same texts.
 */
#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

namespace
{
    struct RenderArguments : Folder
    {
        juce::File in, out, state;

        // The input is 4800 samples at 48 kHz, 0.1 s long: --at 0.05 falls in its middle, and --at
        // 0.1 is the first time outside it. The --at rows of the table depend on this length.
        void SetUp() override
        {
            Folder::SetUp();
            in = writeWav ("in.wav", 1, 48000.0, 24, 4800);
            out = file ("out.wav");
            state = file ("saved.state");
        }

        // The value in real units that the saved state holds for an ID.
        double savedValue (const juce::String& id) const
        {
            // Failures here do not stop the function, as it returns a value, so each later step
            // guards against a null result. A parameter that is not found ends as NaN, which
            // EXPECT_NEAR rejects against any expected value.
            juce::MemoryBlock blob;
            EXPECT_TRUE (state.loadFileAsData (blob));
            auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            EXPECT_NE (xml, nullptr);
            auto* child = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
            EXPECT_NE (child, nullptr) << id;
            return child != nullptr ? child->getDoubleAttribute ("value") : std::nan ("");
        }

        RenderCliFixture::Run renderWith (const juce::String& bundle, const juce::StringArray& extra)
        {
            // The same two files serve every run of a test. A state left from an earlier round
            // could make savedValue pass, and either file would upset the check that a refused run
            // leaves nothing behind.
            out.deleteFile();
            state.deleteFile();
            juce::StringArray args { "--plugin", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                     "--save-state", state.getFullPathName() };
            args.addArray (extra);
            return render (args);
        }
    };

    // NaN marks a refusal because it cannot be mistaken for a parameter value. It does not compare
    // equal even to itself, so it has to be tested with std::isnan.
    constexpr double refused = std::numeric_limits<double>::quiet_NaN();

    // One row of the table, run once for each format. A row can hold a value for one format and a
    // refusal for the other: "2.5k" gives 2500 in the VST3 and is refused for the LV2.
    struct Case
    {
        std::vector<const char*> args;
        // The parameter to look up after an accepted run. A refused run does not read it, so the
        // row for the unknown ID "loudness" can name fuzz here.
        const char* id;
        double vst3;            // value the state holds after the render, or refused
        double lv2;
        const char* refusal;    // a part of the refusal (for a refused case)
    };
}

TEST_F (RenderArguments, SetAndAtTakeTheDocumentedFormsAndRefuseTheRest)
{
    // The value columns use the units of the state: 2.5k is held as 2500, 0.5 s as 500, a mode
    // word as its index (tube is 2) and a switch as 0 or 1.
    const Case cases[] = {
        // Accepted: numbers in real units, words, the VST3's unit texts.
        { { "--set", "fuzz=0.85" },          "fuzz",        0.85,   0.85,   "" },
        { { "--set", "fuzz= .5 " },          "fuzz",        0.5,    0.5,    "" },
        { { "--set", "fuzz=25e-2" },         "fuzz",        0.25,   0.25,   "" },
        { { "--set", "gate=-60" },           "gate",        -60.0,  -60.0,  "" },
        { { "--set", "mode=tube" },          "mode",        2.0,    2.0,    "" },
        { { "--set", "mode=1" },             "mode",        1.0,    1.0,    "" },
        { { "--set", "autogain=OFF" },       "autogain",    0.0,    0.0,    "" },
        { { "--set", "bypass=on" },          "bypass",      1.0,    1.0,    "" },
        { { "--set", "inMidQ=4" },           "inMidQ",      4.0,    4.0,    "" },
        { { "--set", "inMidQ=0.4" },         "inMidQ",      0.4,    0.4,    "" },   // a float's 0.40000000596
        { { "--set", "inHighFreq=2.5k" },    "inHighFreq",  2500.0, refused, "an LV2 host passes numbers only" },
        { { "--set", "inHighFreq=2.5 kHz" }, "inHighFreq",  2500.0, refused, "inHighFreq takes a number from 1000 to 16000" },
        { { "--set", "gateRelease=0.5 s" },  "gateRelease", 500.0,  refused, "" },
        { { "--set", "gate=Off" },           "gate",        -96.0,  refused, "gate takes a number from -96 to 0" },
        // The last of several changes of one parameter wins.
        { { "--set", "fuzz=0.2", "--at", "0.01", "fuzz=0.4", "--at", "0.02", "fuzz=0.6" }, "fuzz", 0.6, 0.6, "" },
        { { "--at", "0", "mode=Silicon", "--at", "0.05", "bypass=1" }, "mode", 1.0, 1.0, "" },
        { { "--at", "0.05", "bypass=1", "--at", "0.05", "bypass=0" }, "bypass", 0.0, 0.0, "" },
        // Automation of skewed and reversed mappings reaches the value asked for.
        { { "--at", "0.01", "inHighFreq=2500" }, "inHighFreq", 2500.0, 2500.0, "" },
        { { "--at", "0.01", "inMidQ=1.7" },      "inMidQ",     1.7,    1.7,    "" },
        { { "--at", "0.01", "gateRelease=333" }, "gateRelease", 333.0, 333.0,  "" },

        // Refused: not a whole finite number, out of range, unknown words.
        { { "--set", "fuzz=1,5" },           "fuzz", refused, refused, "cannot read \"1,5\" as a value of fuzz: fuzz takes a number from 0 to 1" },
        { { "--set", "fuzz=0.5=0.6" },       "fuzz", refused, refused, "cannot read \"0.5=0.6\"" },
        { { "--set", "fuzz=0x10" },          "fuzz", refused, refused, "cannot read \"0x10\"" },
        { { "--set", "fuzz=--1" },           "fuzz", refused, refused, "cannot read \"--1\"" },
        { { "--set", "fuzz=." },             "fuzz", refused, refused, "cannot read \".\"" },
        { { "--set", "fuzz=+" },             "fuzz", refused, refused, "cannot read \"+\"" },
        { { "--set", "fuzz=nan" },           "fuzz", refused, refused, "cannot read \"nan\"" },
        { { "--set", "fuzz=inf" },           "fuzz", refused, refused, "cannot read \"inf\"" },
        { { "--set", "fuzz=1e999" },         "fuzz", refused, refused, "1e999" },
        { { "--set", "fuzz=30 %" },          "fuzz", refused, refused, "cannot read \"30 %\"" },
        { { "--set", "fuzz=" },              "fuzz", refused, refused, "no value given for fuzz" },
        { { "--set", "fuzz=1.5" },           "fuzz", refused, refused, "fuzz=1.5 is out of range: fuzz takes a number from 0 to 1" },
        { { "--set", "gate=-97" },           "gate", refused, refused, "out of range" },
        { { "--set", "mode=1.5" },           "mode", refused, refused, "mode takes Germanium, Silicon, Tube (any case) or a whole number from 0 to 2" },
        { { "--set", "mode=3" },             "mode", refused, refused, "mode=3 is out of range" },
        { { "--set", "mode=Fuzzface" },      "mode", refused, refused, "cannot read \"Fuzzface\"" },
        { { "--set", "autogain=maybe" },     "autogain", refused, refused, "autogain takes Off, On" },
        { { "--set", "inHighFreq=2.5 MHz" }, "inHighFreq", refused, refused, "cannot read \"2.5 MHz\"" },
        { { "--set", "=0.5" },               "fuzz", refused, refused, "--set needs ID=VALUE" },
        { { "--set", "loudness=3" },         "fuzz", refused, refused, "unknown parameter ID: loudness" },
        { { "--at", "-1", "fuzz=0.5" },      "fuzz", refused, refused, "--at needs a time in seconds" },
        { { "--at", "1,5", "fuzz=0.5" },     "fuzz", refused, refused, "--at needs a time in seconds" },
        { { "--at", "nan", "fuzz=0.5" },     "fuzz", refused, refused, "--at needs a time in seconds" },
        { { "--at", "0.05", "fuzz=2" },      "fuzz", refused, refused, "--at 0.05: fuzz=2 is out of range" },
        { { "--at", "0.1", "fuzz=0.5" },     "fuzz", refused, refused, "--at 0.1 is not inside the input (0.100 s long)" },
        { { "--at", "0.05" },                "fuzz", refused, refused, "--at needs SECONDS ID=VALUE" },
        { { "--at", "0.05", "fuzz" },        "fuzz", refused, refused, "--at needs ID=VALUE" },
    };

    for (auto& c : cases)
    {
        // The count has to be passed along because the vector's data has no null pointer at its
        // end.
        const juce::StringArray extra (c.args.data(), (int) c.args.size());

        for (const auto& [bundle, expected] : { std::pair { vst3(), c.vst3 }, std::pair { lv2(), c.lv2 } })
        {
            SCOPED_TRACE ((bundle == vst3() ? "VST3: " : "LV2: ") + extra.joinIntoString (" "));
            const auto run = renderWith (bundle, extra);

            if (std::isnan (expected))
            {
                // A refused run may leave in.wav as the one file in the folder: no audio, no
                // state, no temporary file. There is no state to read then, so the round ends
                // here.
                expectOneLineError (run, c.refusal);
                EXPECT_FALSE (out.exists());
                EXPECT_EQ (filesInFolder(), 1);
                continue;
            }

            ASSERT_EQ (run.exitCode, 0) << run.output;
            // The values pass through floats, so they are rarely the exact decimal: 0.85 comes
            // back as about 0.8500000238, well within the tolerance, while a wrong mapping would
            // miss by far more.
            EXPECT_NEAR (savedValue (c.id), expected, 1.0e-6);
        }
    }
}

// Every parameter takes the minimum and maximum --list-params shows, as
// printed: the ends are floats, so the decimal text is a rounding of them.
TEST_F (RenderArguments, EveryParameterTakesTheEndsListParamsShows)
{
    for (const auto& bundle : { vst3(), lv2() })
    {
        SCOPED_TRACE (bundle == vst3() ? "VST3" : "LV2");
        const auto list = render ({ "--plugin", bundle, "--list-params" });
        ASSERT_EQ (list.exitCode, 0) << list.output;
        juce::StringArray lows, highs, ids;

        for (const auto& line : juce::StringArray::fromLines (list.output.trim()))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            // The columns are told apart by position: 1 is the ID, 6 the minimum, 7 the maximum.
            // fromTokens keeps empty columns, such as the missing unit of fuzz, so the count stays
            // at 8. The line for fuzz gives "fuzz=0" and "fuzz=1".
            ASSERT_EQ (fields.size(), 8) << line;
            ids.add (fields[1]);
            lows.add (fields[1] + "=" + fields[6]);
            highs.add (fields[1] + "=" + fields[7]);
        }

        // Guards against a listing so short that the loops below would check next to nothing.
        ASSERT_GT (ids.size(), 20);

        // One render sets every parameter to the same end, so two runs per bundle cover them all.
        // The three arrays are filled in step, and index i means the same parameter in each.
        for (const auto* ends : { &lows, &highs })
        {
            juce::StringArray extra;

            for (const auto& setting : *ends)
                extra.addArray ({ "--set", setting });

            const auto run = renderWith (bundle, extra);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            for (int i = 0; i < ids.size(); ++i)
            {
                // The tolerance grows with the value, since the rounding of a float and of its
                // printed text does too: for 16000 it is 0.016, and for values up to 1 it stays at
                // 1e-6.
                const auto wanted = (*ends)[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
                EXPECT_NEAR (savedValue (ids[i]), wanted, 1.0e-6 * juce::jmax (1.0, std::abs (wanted))) << (*ends)[i];
            }
        }
    }
}
