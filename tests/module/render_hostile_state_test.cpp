/*
 * Feeds handmade state files to the render host, through the VST3 and then the LV2 bundle, and
 * checks that each one is either taken or refused with its reason. A table pairs the bytes of
 * every state with the refusal text expected, or with the fuzz value a taken state must yield.
 * That value is read back from the file --save-state writes, so a state that was silently ignored
 * shows up as a wrong number. A refused state must leave neither audio nor saved state behind.
 */
#include "tests/module/RenderCliFixture.h"

#include <unistd.h>

using namespace RenderCliFixture;

// --state files the plug-in would refuse or that are far larger than any
// state: the render host says so and stops, instead of rendering with the
// defaults and exiting 0, and never hangs or reads a huge file whole.
namespace
{
    using RenderHostileState = Folder;

    // JUCE's binary XML wrapper ("VC2!", size, text, NUL) around any text.
    juce::MemoryBlock blobOf (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        // The length counts the closing NUL: 10 bytes of text give a length of 11 and a blob of 19
        // bytes.
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        // Zero or a negative count gives an empty string.
        while (times-- > 0)
            result += text;

        return result;
    }

    // Returns -1 when the file is missing, is not a JUCE XML blob or has no fuzz entry directly
    // under its root. No case expects that value, so all of these fail the comparison.
    double savedFuzz (const juce::File& state)
    {
        juce::MemoryBlock blob;
        state.loadFileAsData (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        auto* fuzz = xml != nullptr ? xml->getChildByAttribute ("id", "fuzz") : nullptr;
        return fuzz != nullptr ? fuzz->getDoubleAttribute ("value") : -1.0;
    }
}

TEST_F (RenderHostileState, RefusedOrOversizedStatesStopTheRunWithTheReason)
{
    const auto in = writeWav ("in.wav", 1, 48000.0, 16, 4800);
    const std::string fuzz = "<PARAM id=\"fuzz\" value=\"0.9\"/>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock contents;
        juce::int64 sparseSize;   // grown to this size with a hole, when not 0
        const char* refusal;      // nullptr: taken
        // Read only for taken states; the default matches the value in the shared fuzz element.
        double savedFuzz = 0.9;   // what --save-state then holds
    };

    // The two size cases meet different limits: 1.5 MB is above 1048576 bytes but below 2097152,
    // while 200 << 20 is 209715200 bytes, far above both.
    const Case cases[] = {
        { "a plain state",                blobOf ("<PARAMS>" + fuzz + "</PARAMS>"), 0, nullptr },
        { "the default value of fuzz",    blobOf ("<PARAMS><PARAM id=\"fuzz\" value=\"0.3\"/></PARAMS>"), 0, nullptr, 0.3 },
        { "a DTD",                        blobOf ("<!DOCTYPE PARAMS [<!ENTITY v \"0.9\">]><PARAMS>" + fuzz + "</PARAMS>"), 0,
          "the plug-in refused the state (it kept its own settings: fuzz is 0" },
        { "ill-formed UTF-8",             blobOf ("<PARAMS>" + fuzz + "<PARAM id=\"x\" value=\"\xf1\x99tp\"/></PARAMS>"), 0,
          "the plug-in refused the state" },
        { "an instruction before text",   blobOf ("<PARAMS><?x?>t" + fuzz + "</PARAMS>"), 0, "the plug-in refused the state" },
        { "nesting past the plug-in's",   blobOf ("<PARAMS>" + fuzz + repeated ("<n>", 40) + repeated ("</n>", 40) + "</PARAMS>"), 0,
          "the plug-in refused the state" },
        { "a 1.5 MB attribute",           blobOf ("<PARAMS>" + fuzz + "<X v=\"" + std::string (1500000, 'a') + "\"/></PARAMS>"), 0,
          "bytes; a state has at most 1048576)" },
        { "a 200 MB file",                blobOf ("<PARAMS>" + fuzz), 200ll << 20,
          "is larger than any state of this plug-in (more than 2097152 bytes)" },
    };

    for (const auto& c : cases)
    {
        for (const auto& bundle : { vst3(), lv2() })
        {
            SCOPED_TRACE (juce::String (bundle == vst3() ? "VST3, " : "LV2, ") + c.name);
            const auto state = writeBytes ("in.state", c.contents);

            // Must follow the write: truncate extends the existing file with zeros that need take
            // up no disk space.
            if (c.sparseSize > 0)
                ASSERT_EQ (::truncate (state.getFullPathName().toRawUTF8(), (off_t) c.sparseSize), 0);

            const auto out = file ("out.wav"), saved = file ("saved.state");
            // All runs share these paths, so output left by an earlier taken state would break the
            // checks that a refusal writes nothing.
            out.deleteFile();
            saved.deleteFile();

            // A parser that loops for ever shows as timeout's exit code.
            const auto run = runCommand ({ "timeout", "60", KFUZZ_RENDER_PATH, "--plugin", bundle,
                                           "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                           "--state", state.getFullPathName(), "--save-state", saved.getFullPathName() });

            if (c.refusal == nullptr)
            {
                ASSERT_EQ (run.exitCode, 0) << run.output;
                EXPECT_NEAR (savedFuzz (saved), c.savedFuzz, 1.0e-6);
                continue;
            }

            expectOneLineError (run, c.refusal);
            // The message must also name the state file, whichever reason it gives.
            EXPECT_TRUE (run.output.contains ("in.state")) << run.output;
            EXPECT_FALSE (out.exists());
            EXPECT_FALSE (saved.exists());
        }
    }
}
