/*
 * Checks what a host learns about the built bundles without running any audio. The VST3 factory
 * record is read straight from the bundle, while the other tests ask a loaded instance for its
 * description, bus layouts, parameters, text conversions and state. The expected values are
 * spelled out literally, so a changed class ID, name, default, text format or parameter order
 * fails here. Hosts and saved sessions depend on such values, so changing an expectation can mean
 * breaking existing projects. No instance is shared between tests.
 */
#include "tests/module/ModuleFixture.h"
#include "tools/render/Vst3FactoryInfo.h"

namespace
{
    // A VST3 class ID from four 32-bit words, in the byte order of the SDK's
    // INLINE_UID on this platform: each word big-endian, in order.
    juce::String classId (juce::uint32 a, juce::uint32 b, const char* c, const char* d)
    {
        // Puts the first character in the top byte, so the hex digits follow the order of the
        // text: "Ktvn" becomes 4B74766E.
        auto fourCharacters = [] (const char* code) {
            return (juce::uint32) (((juce::uint8) code[0] << 24) | ((juce::uint8) code[1] << 16)
                                   | ((juce::uint8) code[2] << 8) | (juce::uint8) code[3]);
        };

        juce::String hex;
        // Going from an unsigned word to 64 bits keeps it positive, and the padding keeps leading
        // zeros. Four words therefore give exactly 32 digits.
        for (auto word : { a, b, fourCharacters (c), fourCharacters (d) })
            hex << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();

        return hex;
    }

    // Returns the first class of the category, or null if there is none. The pointer leads into
    // info.classes, so info must outlive it and stay unchanged.
    const Vst3ClassInfo* findClass (const Vst3FactoryInfo& info, const juce::String& category)
    {
        for (auto& c : info.classes)
            if (c.category == category)
                return &c;

        return nullptr;
    }
}

TEST (Module, FactoryAndClassesIdentifyThePlugin)
{
    Vst3FactoryInfo info;
    juce::String error;
    ASSERT_TRUE (readVst3FactoryInfo (ModuleFixture::vst3Bundle(), info, error)) << error;

    EXPECT_EQ (info.vendor, "Kestrovan");
    EXPECT_EQ (info.url, "");
    EXPECT_EQ (info.email, "");
    EXPECT_EQ (info.flags, 16);

    // The two classes share the first, third and fourth words of their IDs; only the second word
    // tells them apart.
    struct Expected { const char* category; juce::uint32 word2; };
    for (auto expected : { Expected { "Audio Module Class", 0x9182FAEB }, Expected { "Component Controller Class", 0x1234ABCD } })
    {
        SCOPED_TRACE (expected.category);
        auto* c = findClass (info, expected.category);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->classIdHex, classId (0xABCDEF01, expected.word2, "Ktvn", "Kzfx"));
        EXPECT_EQ (c->name, "Kestrovan Fuzz");
        EXPECT_EQ (c->vendor, "Kestrovan");
        EXPECT_EQ (c->version, "1.6.2");
        EXPECT_EQ (c->subCategories, "Fx|Distortion");
        EXPECT_EQ (c->classFlags, 0u);
        EXPECT_EQ (c->cardinality, 0x7FFFFFFF);   // many instances
        EXPECT_TRUE (c->sdkVersion.startsWith ("VST 3."));
    }
}

TEST (Module, HostSeesNameVendorVersionAndCategories)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);
    const auto description = plugin->getPluginDescription();

    EXPECT_EQ (description.name, "Kestrovan Fuzz");
    EXPECT_EQ (description.manufacturerName, "Kestrovan");
    EXPECT_EQ (description.version, "1.6.2");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST (Module, BusLayouts)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);

    // Equal channel counts are not enough: mono and stereo pass, but six in and six out is
    // refused, as is any listed change of count between input and output.
    struct Case { int in, out; bool accepted; };
    for (auto c : { Case { 1, 1, true }, Case { 2, 2, true }, Case { 1, 2, false }, Case { 2, 1, false }, Case { 6, 6, false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.out));
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.in << " -> " << c.out;
    }
}

TEST (Module, ParametersAsTheHostReceivesThem)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);

    struct Expected { const char* id; const char* name; const char* defaultText; const char* label; };
    // The rows stand in the order in which the host lists the parameters, because the loop below
    // pairs them by index. A parameter inserted in the middle shifts every row after it.
    const Expected expected[] = {
        { "fuzz", "Fuzz", "30", "" }, { "tone", "Tone", "50", "" }, { "gate", "Gate", "Off", "dB" },
        { "volume", "Volume", "0.0 dB", "dB" }, { "mix", "Mix", "100", "" }, { "autogain", "Auto Gain", "On", "" },
        { "inLowGain", "In Low Gain", "0.0 dB", "dB" }, { "inLowFreq", "In Low Freq", "100 Hz", "Hz" },
        { "inMidGain", "In Mid Gain", "0.0 dB", "dB" }, { "inMidFreq", "In Mid Freq", "800 Hz", "Hz" },
        { "inHighGain", "In High Gain", "0.0 dB", "dB" }, { "inHighFreq", "In High Freq", "3.00 kHz", "Hz" },
        { "inLevel", "In EQ Level", "0.0 dB", "dB" }, { "outLowGain", "Out Low Gain", "0.0 dB", "dB" },
        { "outLowFreq", "Out Low Freq", "100 Hz", "Hz" }, { "outMidGain", "Out Mid Gain", "0.0 dB", "dB" },
        { "outMidFreq", "Out Mid Freq", "800 Hz", "Hz" }, { "outHighGain", "Out High Gain", "0.0 dB", "dB" },
        { "outHighFreq", "Out High Freq", "5.00 kHz", "Hz" }, { "outLevel", "Out EQ Level", "0.0 dB", "dB" },
        { "mode", "Mode", "Germanium", "" }, { "bypass", "Bypass", "Off", "" },
        { "inMidQ", "In Mid Q", "0.80", "" }, { "outMidQ", "Out Mid Q", "0.80", "" },
        { "inEqOn", "In EQ On", "On", "" }, { "outEqOn", "Out EQ On", "On", "" },
        { "gateRelease", "Gate Release", "120 ms", "ms" }, { "gateFloor", "Gate Floor", "-\xe2\x88\x9e", "dB" },
    };

    const auto& parameters = plugin->getParameters();
    // Must stop the test on a mismatch: the loop runs over the plug-in's list and would read past
    // the end of the table if the plug-in had more parameters.
    ASSERT_EQ ((size_t) parameters.size(), std::size (expected));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& p = *parameters[i];
        SCOPED_TRACE (expected[i].id);
        // Comparing addresses ties the ID to the position: the parameter found by this ID has to
        // be the very object at index i.
        EXPECT_EQ (PluginHost::findParameter (*plugin, expected[i].id), &p);
        EXPECT_EQ (p.getName (128), expected[i].name);
        // The default is formatted, not the current value. fromUTF8 is needed because the
        // gateFloor text holds bytes beyond ASCII, which a plain conversion from char* does not
        // accept.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 128), juce::String::fromUTF8 (expected[i].defaultText));
        // The label is fixed while the text may scale its unit: inHighFreq shows "3.00 kHz" but
        // its label is "Hz".
        EXPECT_EQ (p.getLabel(), expected[i].label);
        EXPECT_TRUE (p.isAutomatable());
    }

    // The host's bypass switch is the plug-in's own bypass parameter.
    auto* bypass = PluginHost::findParameter (*plugin, "bypass");
    // Without this, the comparison below would also pass if both pointers were null.
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), bypass);

    // Stepped parameters as the host sees them.
    EXPECT_EQ (PluginHost::findParameter (*plugin, "mode")->getNumSteps(), 3);
    EXPECT_EQ (bypass->getNumSteps(), 2);
}

TEST (Module, HostTextConversionsGoThroughThePluginsFormats)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);

    struct Case { const char* id; const char* typed; const char* shown; };
    // Covers case and surrounding spaces ("  OFF "), a k suffix, a decimal comma, and a value
    // beyond the range: "50k" ends at 16.0 kHz. A bare gateRelease number counts as milliseconds,
    // so "1000" shows as 1.00 s, while "0.3s" shows as 300 ms.
    const Case cases[] = {
        { "gate", "  OFF ", "Off" }, { "gate", "-42.5", "-42.5 dB" }, { "gate", "0", "0 dB (closed)" },
        { "inHighFreq", "2.5k", "2.50 kHz" }, { "outHighFreq", "50k", "16.0 kHz" },
        { "gateRelease", "0.3s", "300 ms" }, { "gateRelease", "1000", "1.00 s" },
        { "gateFloor", "-inf", "-\xe2\x88\x9e" }, { "gateFloor", "-24", "-24 dB" },
        { "inMidQ", "1,5", "1.50" }, { "fuzz", "75", "75" }, { "volume", "0.1", "+0.1 dB" },
    };

    for (auto& c : cases)
    {
        auto* p = PluginHost::findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The typed text becomes a normalised value and is formatted again, so parsing, limiting
        // and display are checked in one pass.
        EXPECT_EQ (p->getText (p->getValueForText (c.typed), 128), juce::String::fromUTF8 (c.shown))
            << c.id << " typed as \"" << c.typed << "\"";
    }
}

TEST (Module, StateCrossesTwoInstancesByteForByte)
{
    auto first = ModuleFixture::load();
    auto second = ModuleFixture::load();
    ASSERT_NE (first.loaded.instance, nullptr);
    ASSERT_NE (second.loaded.instance, nullptr);

    juce::String error;
    // Values are given in each parameter's own units, and each differs from the default, so the
    // second instance can only get them from the blob.
    for (auto [id, value] : { std::pair { "fuzz", "0.8" }, std::pair { "mode", "2" }, std::pair { "gateFloor", "-20" },
                              std::pair { "inMidQ", "3" }, std::pair { "outEqOn", "0" } })
        ASSERT_TRUE (PluginHost::applySetting (*first, id, value, error)) << error;

    const auto saved = PluginState::get (*first);
    // The size comes first because the next checks read the raw bytes: the four-character mark at
    // the front and the zero at the very end.
    ASSERT_GT (saved.getSize(), 9u);
    EXPECT_EQ (std::memcmp (saved.getData(), "VC2!", 4), 0);
    EXPECT_EQ (static_cast<const char*> (saved.getData())[saved.getSize() - 1], 0);

    PluginState::set (*second, saved);
    EXPECT_EQ (PluginState::get (*second), saved);

    const auto values = PluginState::parameterValues (PluginState::get (*second));
    // 0.8 has no exact binary form, hence the tolerance; 2 and -20 are exact and compared as such.
    EXPECT_NEAR (values["fuzz"].getDoubleValue(), 0.8, 1.0e-6);
    EXPECT_EQ (values["mode"].getDoubleValue(), 2.0);
    EXPECT_EQ (values["gateFloor"].getDoubleValue(), -20.0);
    // Asks the live parameter, not the blob, so the state must have reached the control the host
    // sees.
    EXPECT_EQ (PluginHost::findParameter (*second, "mode")->getText (
                   PluginHost::findParameter (*second, "mode")->getValue(), 64), "Tube");

    // A refused blob leaves the second instance as it was.
    const juce::MemoryBlock junk ("VC2!\0\0\0\0junk", 12);
    // The mark at the front is right, so the refusal has to come from what follows it. The length
    // 12 is passed because the zero bytes would end a C string early. The second instance still
    // holds the saved state, so a partial load or a reset to defaults would show.
    PluginState::set (*second, junk);
    EXPECT_EQ (PluginState::get (*second), saved);
}

TEST (Module, Lv2BundleLoadsWithTheSameParameters)
{
    auto plugin = ModuleFixture::load (ModuleFixture::lv2Bundle());
    ASSERT_NE (plugin.loaded.instance, nullptr);
    EXPECT_EQ (plugin->getPluginDescription().name, "Kestrovan Fuzz");

    // Looked up by ID, not by index, since LV2 adds a port of its own for the host's bypass.
    for (auto* id : { "fuzz", "tone", "gate", "mode", "bypass", "gateFloor", "outEqOn" })
        EXPECT_NE (PluginHost::findParameter (*plugin, id), nullptr) << id;
}
