/*
 * Checks how the processor saves its state to a binary blob and restores it: the byte layout,
 * exact round trips, refused input, defaults for absent parameters and unknown content that is
 * kept. The helpers build blobs from a processor or from handwritten XML, feed them back through
 * setStateInformation, and read or set parameters in real units. Each test makes its own
 * processors, so the order of tests does not matter. Comparing whole saved blobs is the main way
 * to show that nothing changed.
 */
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock saveState (RudoZedProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // Wraps the text in the same header as a real saved state, so a test can supply any XML, or
    // damage chosen header bytes afterwards, without building the format by hand.
    juce::MemoryBlock blobFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr);
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    }

    void restore (RudoZedProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // The raw value is an atomic in real units, so mode reads 0, 1 or 2 and not a fraction.
    float value (RudoZedProcessor& processor, const char* id)
    {
        return processor.parameterState.getRawParameterValue (id)->load();
    }

    // setValueNotifyingHost takes a normalised value, hence the conversion. The parameter may snap
    // what is set, so tests that expect an exact value back should choose one on its step.
    void setValue (RudoZedProcessor& processor, const char* id, float realValue)
    {
        auto* p = processor.parameterState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    // The length in the header is little-endian on every platform, so it is swapped on big-endian
    // machines. memcpy avoids reading an integer through a pointer that may not be aligned.
    juce::uint32 readWord (const juce::MemoryBlock& blob, size_t offset)
    {
        juce::uint32 word = 0;
        std::memcpy (&word, static_cast<const char*> (blob.getData()) + offset, 4);
        return juce::ByteOrder::swapIfBigEndian (word);
    }
}

TEST (State, BlobIsMagicLengthXmlAndATrailingZero)
{
    RudoZedProcessor processor;
    const auto blob = saveState (processor);

    // Has to be fatal: sizes are unsigned, so with fewer than 9 bytes the subtraction below would
    // wrap to a huge number.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    // The 9 bytes outside the text are 4 of magic, 4 of length and the final zero. A text of 100
    // bytes makes a blob of 109 with 100 in the length word.
    EXPECT_EQ (readWord (blob, 4), (juce::uint32) (blob.getSize() - 9));
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const juce::String xmlText (juce::CharPointer_UTF8 (static_cast<const char*> (blob.getData()) + 8),
                                (size_t) readWord (blob, 4));
    EXPECT_TRUE (xmlText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (xmlText.trimEnd().containsChar ('\n'));   // single-line form

    auto xml = juce::parseXML (xmlText);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    // A fresh state holds one child for each parameter, including those still at their defaults.
    EXPECT_EQ (xml->getNumChildElements(), ParameterIds::numParameters);

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }

    // Values in real units: the choice index, 0 or 1 for a switch.
    EXPECT_EQ (xml->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "autogain")->getDoubleAttribute ("value"), 1.0);
    // Tells real units from normalised ones: a normalised gate at its default would be saved as 0.
    EXPECT_EQ (xml->getChildByAttribute ("id", "gate")->getDoubleAttribute ("value"), -96.0);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "fuzz")->getDoubleAttribute ("value"), 0.3, 1.0e-6);
}

TEST (State, SaveRestoreSaveGivesTheSameBytes)
{
    RudoZedProcessor first;
    // The values differ from the defaults, so a restore that did nothing would be noticed.
    setValue (first, "fuzz", 0.71f);
    setValue (first, "mode", 2.0f);
    setValue (first, "inMidQ", 2.5f);
    setValue (first, "gateRelease", 333.0f);
    setValue (first, "bypass", 1.0f);
    // These two are properties on the root of the state tree rather than parameters. The null
    // argument means that no undo manager records the change.
    first.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
    first.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
    const auto saved = saveState (first);

    RudoZedProcessor second;
    restore (second, saved);
    // Equality of bytes also covers the order of children and attributes and the way numbers are
    // written, which the value checks below would miss.
    EXPECT_EQ (saveState (second), saved);
    EXPECT_FLOAT_EQ (value (second, "fuzz"), 0.71f);
    EXPECT_FLOAT_EQ (value (second, "mode"), 2.0f);
    EXPECT_NEAR (value (second, "inMidQ"), 2.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (value (second, "gateRelease"), 333.0f);
    EXPECT_FLOAT_EQ (value (second, "bypass"), 1.0f);
    EXPECT_DOUBLE_EQ ((double) second.parameterState.state.getProperty (StateProperties::uiScale), 1.5);
    EXPECT_TRUE ((bool) second.parameterState.state.getProperty (StateProperties::inputEqOpen));
}

// Each blob that holds a fuzz value says 0.1 while the processor is at 0.9, so accepting one would
// show. The whole state is compared after every attempt, which also catches a partial restore.
TEST (State, RefusedBlobsChangeNothing)
{
    RudoZedProcessor processor;
    setValue (processor, "fuzz", 0.9f);
    const auto before = saveState (processor);

    auto otherMagic = blobFromXml ("<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>");
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    auto zeroLength = blobFromXml ("<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>");
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    auto topBitLength = blobFromXml ("<PARAMS><PARAM id=\"fuzz\" value=\"0.1\"/></PARAMS>");
    // Byte 7 is the top byte of the little-endian length. Setting it to 0x80 makes the length
    // negative when read as a signed integer, and far larger than the blob when read as unsigned.
    static_cast<unsigned char*> (topBitLength.getData())[7] = 0x80;

    // A complete header with a plausible length but no text behind it.
    const juce::MemoryBlock eightBytes (before.getData(), 8);
    const juce::MemoryBlock garbage ("not a state at all", 18);

    const juce::MemoryBlock refused[] = {
        eightBytes, otherMagic, zeroLength, topBitLength, garbage,
        blobFromXml ("<OTHER><PARAM id=\"fuzz\" value=\"0.1\"/></OTHER>"),
        juce::MemoryBlock(),
    };

    for (auto& blob : refused)
    {
        restore (processor, blob);
        EXPECT_EQ (saveState (processor), before);
    }

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (saveState (processor), before);
}

TEST (State, LowerCaseRootIsAccepted)
{
    RudoZedProcessor processor;
    restore (processor, blobFromXml ("<params><PARAM id=\"fuzz\" value=\"0.25\"/></params>"));
    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.25f);
}

TEST (State, MissingParametersTakeTheirDefaults)
{
    RudoZedProcessor processor;
    // Moved away from their defaults first, to prove that a restore resets absent parameters
    // instead of leaving their current values: gateFloor must go from -20 back to -60.
    setValue (processor, "gateFloor", -20.0f);
    setValue (processor, "inMidQ", 3.0f);
    setValue (processor, "outEqOn", 0.0f);

    // A state from before the Q, EQ switch and gate release/floor parameters.
    restore (processor, blobFromXml ("<PARAMS><PARAM id=\"fuzz\" value=\"0.6\"/><PARAM id=\"mode\" value=\"1\"/></PARAMS>"));

    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.6f);
    EXPECT_FLOAT_EQ (value (processor, "mode"), 1.0f);
    EXPECT_FLOAT_EQ (value (processor, "gateFloor"), -60.0f);
    EXPECT_FLOAT_EQ (value (processor, "inMidQ"), 0.8f);
    EXPECT_FLOAT_EQ (value (processor, "outEqOn"), 1.0f);
    EXPECT_FLOAT_EQ (value (processor, "tone"), 0.5f);
}

TEST (State, UnknownPropertiesAndChildrenSurviveARoundTrip)
{
    RudoZedProcessor processor;
    restore (processor, blobFromXml ("<PARAMS uiScale=\"5\" futureThing=\"abc\">"
                                     "<PARAM id=\"fuzz\" value=\"0.4\"/>"
                                     "<PARAM id=\"retiredKnob\" value=\"7\"/>"
                                     "<EXTRA note=\"kept\"/></PARAMS>"));

    // Both temporary blobs live until the end of the full expression, so the pointer from the
    // first stays valid during the call. Its size may come from the second because saving twice
    // gives equal blobs.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (processor).getData(),
                                                       (int) saveState (processor).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("futureThing"), "abc");
    EXPECT_EQ (xml->getDoubleAttribute ("uiScale"), 5.0);   // stored as it came
    ASSERT_NE (xml->getChildByAttribute ("id", "retiredKnob"), nullptr);
    // Compared as text, so the value must not be rewritten, for example as 7.0.
    EXPECT_EQ (xml->getChildByAttribute ("id", "retiredKnob")->getStringAttribute ("value"), "7");
    ASSERT_NE (xml->getChildByName ("EXTRA"), nullptr);
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("note"), "kept");
    EXPECT_FLOAT_EQ (value (processor, "fuzz"), 0.4f);
}

// The values are read directly after the restore, with no message loop run in between, so an
// update that waited for a timer or an async callback would fail here.
TEST (State, RestoredValuesReachTheAudioHandlesAtOnce)
{
    RudoZedProcessor processor;
    restore (processor, blobFromXml ("<PARAMS><PARAM id=\"volume\" value=\"-7.5\"/><PARAM id=\"bypass\" value=\"1\"/></PARAMS>"));
    EXPECT_FLOAT_EQ (processor.parameterState.getRawParameterValue ("volume")->load(), -7.5f);
    EXPECT_FLOAT_EQ (processor.parameterState.getRawParameterValue ("bypass")->load(), 1.0f);
    EXPECT_TRUE (processor.getBypassParameter()->getValue() > 0.5f);
}
