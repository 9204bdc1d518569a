#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"
#include "plugin/StateReader.h"

#include <gtest/gtest.h>

// Saved states a corrupted or malicious project file could hold: each is
// refused with nothing changed, or read with every parameter finite, in range
// and the rest of the state as it was.
namespace
{
    struct ParameterRow
    {
        const char* id;
        float minimum, maximum, defaultValue, otherValue;
    };

    // Ranges and defaults as the parameter set documents them; otherValue is
    // an in-range value that differs from the default.
    const ParameterRow parameterRows[] = {
        { "fuzz", 0.0f, 1.0f, 0.3f, 0.8f },            { "tone", 0.0f, 1.0f, 0.5f, 0.2f },
        { "gate", -96.0f, 0.0f, -96.0f, -40.0f },      { "volume", -36.0f, 12.0f, 0.0f, -6.0f },
        { "mix", 0.0f, 1.0f, 1.0f, 0.4f },             { "autogain", 0.0f, 1.0f, 1.0f, 0.0f },
        { "inLowGain", -15.0f, 15.0f, 0.0f, 3.0f },    { "inLowFreq", 30.0f, 500.0f, 100.0f, 250.0f },
        { "inMidGain", -15.0f, 15.0f, 0.0f, -4.0f },   { "inMidFreq", 200.0f, 5000.0f, 800.0f, 2000.0f },
        { "inHighGain", -15.0f, 15.0f, 0.0f, 6.0f },   { "inHighFreq", 1000.0f, 16000.0f, 3000.0f, 9000.0f },
        { "inLevel", -15.0f, 15.0f, 0.0f, -2.0f },     { "outLowGain", -15.0f, 15.0f, 0.0f, -3.0f },
        { "outLowFreq", 30.0f, 500.0f, 100.0f, 60.0f },{ "outMidGain", -15.0f, 15.0f, 0.0f, 5.0f },
        { "outMidFreq", 200.0f, 5000.0f, 800.0f, 400.0f }, { "outHighGain", -15.0f, 15.0f, 0.0f, -8.0f },
        { "outHighFreq", 1000.0f, 16000.0f, 5000.0f, 12000.0f }, { "outLevel", -15.0f, 15.0f, 0.0f, 4.0f },
        { "mode", 0.0f, 2.0f, 0.0f, 2.0f },            { "bypass", 0.0f, 1.0f, 0.0f, 1.0f },
        { "inMidQ", 0.4f, 4.0f, 0.8f, 2.0f },          { "outMidQ", 0.4f, 4.0f, 0.8f, 0.5f },
        { "inEqOn", 0.0f, 1.0f, 1.0f, 0.0f },          { "outEqOn", 0.0f, 1.0f, 1.0f, 0.0f },
        { "gateRelease", 10.0f, 1000.0f, 120.0f, 500.0f }, { "gateFloor", -60.0f, 0.0f, -60.0f, -20.0f },
    };

    juce::MemoryBlock saveState (RudoZedProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    void restore (RudoZedProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    juce::MemoryBlock blobFromBytes (const std::string& utf8)
    {
        // Written by hand rather than through the XML classes, which would
        // refuse or rewrite the very text under test.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) utf8.size() + 1);
        out.write (utf8.data(), utf8.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock blobFromText (const juce::String& xmlText) { return blobFromBytes (xmlText.toStdString()); }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    float value (RudoZedProcessor& processor, const char* id)
    {
        return processor.parameterState.getRawParameterValue (id)->load();
    }

    void setValue (RudoZedProcessor& processor, const char* id, float realValue)
    {
        auto* p = processor.parameterState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    void setAllToOtherValues (RudoZedProcessor& processor)
    {
        for (auto& row : parameterRows)
            setValue (processor, row.id, row.otherValue);
    }

    // A processor whose every parameter is away from its default, saved.
    juce::MemoryBlock stateWithOtherValues()
    {
        RudoZedProcessor processor;
        setAllToOtherValues (processor);
        processor.parameterState.state.setProperty (StateProperties::uiScale, 1.25, nullptr);
        return saveState (processor);
    }

    // The XML of a saved state with one PARAM's value attribute replaced by raw text.
    juce::String withValueText (const juce::String& xmlText, const char* id, const juce::String& raw)
    {
        const auto start = xmlText.indexOf ("id=\"" + juce::String (id) + "\" value=\"");
        EXPECT_GE (start, 0) << id;
        const auto valueStart = start + (int) std::strlen (id) + 13;
        const auto valueEnd = xmlText.indexOfChar (valueStart, '"');
        return xmlText.substring (0, valueStart) + raw + xmlText.substring (valueEnd);
    }

    // Every parameter finite and within its documented range.
    void expectAllFiniteAndInRange (RudoZedProcessor& processor, const juce::String& context)
    {
        for (auto& row : parameterRows)
        {
            const auto v = value (processor, row.id);
            EXPECT_TRUE (std::isfinite (v)) << context << ": " << row.id;
            EXPECT_GE (v, row.minimum - 1.0e-4f) << context << ": " << row.id;
            EXPECT_LE (v, row.maximum + 1.0e-4f) << context << ": " << row.id;
        }
    }

    // A block of noise through the processor gives finite samples only.
    void expectFiniteOutput (RudoZedProcessor& processor, const juce::String& context)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (7);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, random.nextFloat() * 0.8f - 0.4f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << context << " at sample " << i;
    }

    juce::String deeplyNested (int levels)
    {
        juce::String open, close;

        for (int i = 0; i < levels; ++i)
        {
            open << "<n>";
            close << "</n>";
        }

        return "<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/>" + open + close + "</PARAMS>";
    }
}

TEST (HostileState, CrashClassesAreRefusedAndChangeNothing)
{
    const juce::String selfReferencingEntity =
        "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"&&a;\">]>"
        "<PARAMS><PARAM id=\"fuzz\" value=\"&a;\"/></PARAMS>";
    const juce::String harmlessEntity =
        "<!DOCTYPE PARAMS [<!ENTITY half \"0.5\">]><PARAMS><PARAM id=\"fuzz\" value=\"&half;\"/></PARAMS>";
    const juce::String lowerCaseDoctype = "<!doctype params><PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>";

    // Nesting that an attribute value's quotes do not hide.
    juce::String nestedBehindQuotes ("<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/>");

    for (int i = 0; i < 40; ++i)
        nestedBehindQuotes << "<n a=\"/>\">";

    nestedBehindQuotes << "</PARAMS>";

    // Floods of names, each pooled and searched for again when saved.
    juce::String manyAttributes ("<PARAMS"), manyElements ("<PARAMS>");

    for (int i = 0; i <= StateReader::maxAttributes; ++i)
        manyAttributes << " a" << i << "=\"\"";

    for (int i = 0; i <= StateReader::maxElements; ++i)
        manyElements << "<e" << i << "/>";

    manyAttributes << "><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>";
    manyElements << "<PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>";

    const struct { const char* name; juce::String xml; } cases[] = {
        { "self-referencing entity", selfReferencingEntity },
        { "DTD with a harmless entity", harmlessEntity },
        { "lower-case doctype", lowerCaseDoctype },
        { "30,000 nested elements", deeplyNested (30000) },
        { "one level too deep", deeplyNested (StateReader::maxDepth) },
        { "self-closing look-alikes inside quotes", nestedBehindQuotes },
        { "more attributes than the limit", manyAttributes },
        { "more elements than the limit", manyElements },
        { "an attribute given twice", "<PARAMS><PARAM id=\"fuzz\" value=\"abc\" value=\"0.1\"/></PARAMS>" },
        // JUCE's parser never returns from this one.
        { "processing instruction and text inside an element",
          "<?xml version=\"1.0\"?><PARAMS>a<?pi x?>b<PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>" },
        { "the same behind a quote that opens a tag for no parser but ours",
          "<PARAMS>a<b\" c<?pi?>d=\"\"/><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>" },
    };

    RudoZedProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    setAllToOtherValues (processor);
    const auto before = saveState (processor);

    for (auto& c : cases)
    {
        restore (processor, blobFromText (c.xml));
        EXPECT_EQ (saveState (processor), before) << c.name;
        expectFiniteOutput (processor, c.name);
    }

    // A lone continuation byte: read as "-70.5" by one of JUCE's string
    // functions and as "-7" by another.
    restore (processor, blobFromBytes ("<PARAMS><PARAM id=\"volume\" value=\"-7\xb0.5\"/></PARAMS>"));
    EXPECT_EQ (saveState (processor), before) << "text that is not UTF-8";
}

TEST (HostileState, OnlyWellFormedUtf8IsRestored)
{
    struct Case { const char* name; const char* bytes; bool wellFormed; };
    const Case cases[] = {
        // A four-byte lead followed by one continuation and two letters: JUCE's
        // own check passes it, and every save and restore decoded it anew.
        { "lead byte followed by letters", "ou\xf1\x99tp", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three-byte form", "\xe0\x80\xaf", false },
        { "surrogate half", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "sequence cut short", "\xe2\x82", false },
        { "two-byte character", "\xc3\xa9", true },
        { "three-byte character", "\xe2\x82\xac", true },
        { "four-byte character", "\xf0\x9d\x84\x9e", true },
    };

    for (auto& c : cases)
    {
        RudoZedProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        setAllToOtherValues (processor);
        const auto before = saveState (processor);

        // The odd bytes sit in an unknown child, which a well-formed state
        // keeps and saves again.
        const auto xml = std::string ("<PARAMS><NOTE text=\"") + c.bytes + "\"/><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>";
        restore (processor, blobFromBytes (xml));
        const auto after = saveState (processor);

        if (c.wellFormed)
        {
            EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.1f) << c.name;

            // What was restored saves and restores to the same bytes.
            restore (processor, after);
            EXPECT_EQ (saveState (processor), after) << c.name;
        }
        else
        {
            EXPECT_EQ (after, before) << c.name;
        }
    }
}

TEST (HostileState, NestingUpToTheLimitIsKeptAndSavedAgain)
{
    // PARAMS, then maxDepth - 1 levels of children: the deepest accepted state.
    RudoZedProcessor processor;
    restore (processor, blobFromText (deeplyNested (StateReader::maxDepth - 1)));
    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.1f);

    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (processor).getData(), (int) saveState (processor).getSize());
    ASSERT_NE (xml, nullptr);

    int depth = 1;

    for (auto* e = xml->getChildByName ("n"); e != nullptr; e = e->getChildByName ("n"))
        ++depth;

    EXPECT_EQ (depth, StateReader::maxDepth);
}

TEST (HostileState, SizeCapRefusesOversizedBlobsWithoutReadingThem)
{
    RudoZedProcessor processor;
    setAllToOtherValues (processor);
    const auto before = saveState (processor);

    // A valid state padded with an unknown attribute to a given blob size.
    auto paddedTo = [] (size_t blobSize)
    {
        const juce::String head ("<PARAMS pad=\""), tail ("\"><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>");
        const auto padding = blobSize - 9 - (size_t) (head.length() + tail.length());
        return blobFromText (head + juce::String::repeatedString ("x", (int) padding) + tail);
    };

    const auto atTheCap = paddedTo ((size_t) StateReader::maxBlobBytes);
    ASSERT_EQ (atTheCap.getSize(), (size_t) StateReader::maxBlobBytes);
    restore (processor, paddedTo ((size_t) StateReader::maxBlobBytes + 1));
    EXPECT_EQ (saveState (processor), before);

    // 400 MB whose first bytes are a good state: only its size is looked at.
    // calloc leaves the rest of the pages untouched.
    const size_t hugeSize = 400u << 20;
    juce::HeapBlock<char> huge (hugeSize, true);
    const auto small = blobFromText ("<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>");
    std::memcpy (huge.get(), small.getData(), small.getSize());
    const auto claimedLength = (juce::uint32) (hugeSize - 9);
    std::memcpy (huge.get() + 4, &claimedLength, 4);
    processor.setStateInformation (huge.get(), (int) hugeSize);
    EXPECT_EQ (saveState (processor), before);

    // And the largest allowed one is read.
    restore (processor, atTheCap);
    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.1f);
}

TEST (HostileState, NonFiniteOrJunkValuesTakeTheDefaultAndNothingElseChanges)
{
    const auto baseline = stateWithOtherValues();
    const auto baselineText = xmlTextOf (baseline);

    const char* const junk[] = { "nan", "NaN", "-nan", "inf", "-Infinity", "1e999", "-1e400", "", " ", "abc",
                                 "0.5abc", "0x10", "1.0.0", "--1", "1e99999999999", "1e", ".", "+" };

    RudoZedProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    for (auto& row : parameterRows)
    {
        // What the state should come back as: the baseline with this one
        // parameter at its default, saved by a processor set that way.
        RudoZedProcessor reference;
        restore (reference, baseline);
        setValue (reference, row.id, row.defaultValue);
        const auto expected = saveState (reference);

        for (auto* raw : junk)
        {
            const auto context = juce::String (row.id) + " = \"" + raw + "\"";
            restore (processor, blobFromText (withValueText (baselineText, row.id, raw)));

            EXPECT_NEAR (value (processor, row.id), row.defaultValue, 1.0e-5f) << context;
            expectAllFiniteAndInRange (processor, context);
            EXPECT_EQ (saveState (processor), expected) << context;
            expectFiniteOutput (processor, context);
        }
    }
}

TEST (HostileState, OutOfRangeValuesAreClampedAndGoodOnesKept)
{
    const auto baselineText = xmlTextOf (stateWithOtherValues());

    const struct { const char* raw; bool high; } outOfRange[] = {
        { "1e300", true }, { "-1e300", false }, { "1e30", true }, { "-99999", false }, { "+1e5", true },
    };

    RudoZedProcessor processor;

    for (auto& row : parameterRows)
    {
        for (auto& c : outOfRange)
        {
            restore (processor, blobFromText (withValueText (baselineText, row.id, c.raw)));
            EXPECT_NEAR (value (processor, row.id), c.high ? row.maximum : row.minimum, 1.0e-4f)
                << row.id << " = " << c.raw;
            expectAllFiniteAndInRange (processor, row.id);
        }

        // Surrounding white space and an exponent are still a number.
        restore (processor, blobFromText (withValueText (baselineText, row.id,
                                                         " " + juce::String (row.otherValue * 1000.0, 3) + "e-3 ")));
        EXPECT_NEAR (value (processor, row.id), row.otherValue, 1.0e-3f) << row.id;
    }
}

TEST (HostileState, RootPropertiesThatAreNoNumberAreDroppedOthersKept)
{
    RudoZedProcessor processor;
    restore (processor, blobFromText ("<PARAMS uiScale=\"nan\" inputEqOpen=\"abc\" outputEqOpen=\"1\" later=\"nan\">"
                                      "<PARAM id=\"fuzz\" value=\"0.4\"/></PARAMS>"));

    const auto& state = processor.parameterState.state;
    EXPECT_FALSE (state.hasProperty (StateProperties::uiScale));
    EXPECT_FALSE (state.hasProperty (StateProperties::inputEqOpen));
    EXPECT_EQ (state.getProperty (StateProperties::outputEqOpen).toString(), "1");
    EXPECT_EQ (state.getProperty ("later").toString(), "nan");   // not ours: kept as it came
    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.4f);
}

TEST (HostileState, NaNSetByTheHostIsSavedAsTheDefault)
{
    RudoZedProcessor processor;
    setAllToOtherValues (processor);

    for (auto& row : parameterRows)
    {
        auto* parameter = processor.parameterState.getParameter (row.id);
        const auto previous = parameter->getValue();

        for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            // As JUCE's VST3 wrapper passes on a host's value, without any check.
            parameter->setValue (bad);
            parameter->sendValueChangedMessageToListeners (bad);
            const auto live = value (processor, row.id);

            auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (processor).getData(),
                                                               (int) saveState (processor).getSize());
            ASSERT_NE (xml, nullptr);

            for (auto& other : parameterRows)
            {
                const auto saved = xml->getChildByAttribute ("id", other.id)->getDoubleAttribute ("value");
                EXPECT_TRUE (std::isfinite (saved)) << row.id << " set to " << bad << ": " << other.id;
                EXPECT_GE (saved, other.minimum - 1.0e-4) << row.id << " set to " << bad << ": " << other.id;
                EXPECT_LE (saved, other.maximum + 1.0e-4) << row.id << " set to " << bad << ": " << other.id;
            }

            // Where the parameter itself kept the NaN, the default is saved.
            if (! std::isfinite (live))
            {
                EXPECT_NEAR (xml->getChildByAttribute ("id", row.id)->getDoubleAttribute ("value"),
                             row.defaultValue, 1.0e-6) << row.id;
            }
        }

        parameter->setValueNotifyingHost (previous);
    }
}
