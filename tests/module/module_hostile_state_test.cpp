#include "tests/module/ModuleFixture.h"

// States a host hands the built bundles that the format wrappers themselves
// must refuse before the plug-in sees them: a VST3 private-data trailer that
// claims more than the state holds, an LV2 state string whose base64 size is
// negative or larger than its text.
namespace
{
    void apply (ModuleFixture::Instance& plugin, const char* id, const char* value)
    {
        juce::String error;
        ASSERT_TRUE (PluginHost::applySetting (*plugin, id, value, error)) << error;

        // An LV2 host delivers parameter changes with the next block.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    // The plug-in's blob followed by the VST3 client's trailer:
    // [int64 0][private data: none][int64 claimed size]["JUCEPrivateData"].
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& blob, juce::uint64 claimedSize)
    {
        juce::MemoryOutputStream out;
        out.write (blob.getData(), blob.getSize());
        out.writeInt64 (0);
        out.writeInt64 ((juce::int64) claimedSize);
        out.write ("JUCEPrivateData", 15);
        return out.getMemoryBlock();
    }

    // The LV2 state text with the decoded size in front of its base64 string replaced.
    juce::MemoryBlock withBase64Size (const juce::MemoryBlock& turtle, const juce::String& size)
    {
        const auto text = turtle.toString();
        int digitsStart = -1, dot = -1;

        for (int i = text.indexOfChar ('"'); i >= 0; i = text.indexOfChar (i + 1, '"'))
        {
            int j = i + 1;

            while (juce::CharacterFunctions::isDigit (text[j]))
                ++j;

            if (j > i + 1 && text[j] == '.')
            {
                digitsStart = i + 1;
                dot = j;
                break;
            }
        }

        EXPECT_GE (digitsStart, 0) << "no base64 state in " << text;
        const auto changed = text.substring (0, digitsStart) + size + text.substring (dot);
        return { changed.toRawUTF8(), changed.getNumBytesAsUTF8() };
    }
}

TEST (HostileState, Vst3TrailerClaimingAHugeSizeIsRefused)
{
    auto source = ModuleFixture::load (ModuleFixture::vst3Bundle(), 48000.0, 64);
    auto plugin = ModuleFixture::load (ModuleFixture::vst3Bundle(), 48000.0, 64);
    ASSERT_NE (source.loaded.instance, nullptr);
    ASSERT_NE (plugin.loaded.instance, nullptr);
    source->prepareToPlay (48000.0, 64);

    apply (source, "fuzz", "0.8");
    apply (source, "mode", "2");
    const auto blob = PluginState::get (*source);
    const auto before = PluginState::get (*plugin);
    ASSERT_NE (blob, before);

    const struct { const char* name; juce::uint64 claimed; } cases[] = {
        // Wraps the remaining size round to 4 kB past the end of the state.
        { "4 kB short of 2^64", ~(juce::uint64) 0 - 4095 },
        { "2^63", (juce::uint64) 1 << 63 },
        { "all ones", ~(juce::uint64) 0 },
        { "one byte more than the state holds", (juce::uint64) blob.getSize() + 1 },
    };

    for (auto& c : cases)
    {
        PluginState::set (*plugin, withTrailer (blob, c.claimed));
        EXPECT_EQ (PluginState::get (*plugin), before) << c.name;
    }

    // The trailer a JUCE plug-in writes itself is read as before.
    PluginState::set (*plugin, withTrailer (blob, 0));
    EXPECT_EQ (PluginState::get (*plugin), blob);
}

TEST (HostileState, Lv2Base64SizeThatIsNegativeOrTooLargeIsRefused)
{
    auto plugin = ModuleFixture::load (ModuleFixture::lv2Bundle(), 48000.0, 64);
    ASSERT_NE (plugin.loaded.instance, nullptr);
    plugin->prepareToPlay (48000.0, 64);

    apply (plugin, "fuzz", "0.8");
    const auto saved = PluginState::get (*plugin);
    apply (plugin, "fuzz", "0.2");
    const auto before = PluginState::get (*plugin);
    ASSERT_NE (saved, before);

    // Without a check each of these allocates what the digits say: minus
    // five bytes is an allocation of 2^64 - 5 (std::bad_alloc, uncaught: the
    // host aborts), the others gigabytes for a few characters of text.
    for (auto* size : { "-5", "-1", "2147483647", "99999999" })
    {
        PluginState::set (*plugin, withBase64Size (saved, size));
        EXPECT_EQ (PluginState::get (*plugin), before) << size;
    }

    // The state as the wrapper wrote it is read.
    PluginState::set (*plugin, saved);
    EXPECT_EQ (PluginState::get (*plugin), saved);
}
