/*
 * Checks what a host and a user meet in the plugin's parameters: their order and ranges, the text
 * shown and typed, and also the bus layouts and fixed answers of the processor. The TEST_F cases
 * share a fixture that owns a processor; gtest builds a new fixture for each test, so nothing set
 * in one reaches another. Its helpers take real units and pass them through the normalised 0 to 1
 * form, which exercises range, snapping and text conversion together. One test calls the text
 * functions directly, to reach values that snapping would remove.
 */
#include "plugin/ParameterIds.h"
#include "plugin/ParameterText.h"
#include "plugin/RudoZedProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Rows are matched to the processor's parameters by index, so moving a row is the same as
    // claiming that the host order changed. Range and default are in real units: the gate's
    // default is -96 here, although its normalised default is 0.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
        const char* label;
        // Compared with the JUCE version hint. Rows with a higher version stand after those with a
        // lower one, so added parameters leave the earlier indices alone.
        int version;
    };

    // The host order of the parameters, with their ranges, defaults and labels.
    const ExpectedParameter expectedParameters[] = {
        { "fuzz", "Fuzz", 0, 1, 0.3f, "", 1 },
        { "tone", "Tone", 0, 1, 0.5f, "", 1 },
        { "gate", "Gate", -96, 0, -96, "dB", 1 },
        { "volume", "Volume", -36, 12, 0, "dB", 1 },
        { "mix", "Mix", 0, 1, 1, "", 1 },
        { "autogain", "Auto Gain", 0, 1, 1, "", 1 },
        { "inLowGain", "In Low Gain", -15, 15, 0, "dB", 1 },
        { "inLowFreq", "In Low Freq", 30, 500, 100, "Hz", 1 },
        { "inMidGain", "In Mid Gain", -15, 15, 0, "dB", 1 },
        { "inMidFreq", "In Mid Freq", 200, 5000, 800, "Hz", 1 },
        { "inHighGain", "In High Gain", -15, 15, 0, "dB", 1 },
        { "inHighFreq", "In High Freq", 1000, 16000, 3000, "Hz", 1 },
        { "inLevel", "In EQ Level", -15, 15, 0, "dB", 1 },
        { "outLowGain", "Out Low Gain", -15, 15, 0, "dB", 1 },
        { "outLowFreq", "Out Low Freq", 30, 500, 100, "Hz", 1 },
        { "outMidGain", "Out Mid Gain", -15, 15, 0, "dB", 1 },
        { "outMidFreq", "Out Mid Freq", 200, 5000, 800, "Hz", 1 },
        { "outHighGain", "Out High Gain", -15, 15, 0, "dB", 1 },
        { "outHighFreq", "Out High Freq", 1000, 16000, 5000, "Hz", 1 },
        { "outLevel", "Out EQ Level", -15, 15, 0, "dB", 1 },
        { "mode", "Mode", 0, 2, 0, "", 1 },
        { "bypass", "Bypass", 0, 1, 0, "", 1 },
        { "inMidQ", "In Mid Q", 0.4f, 4, 0.8f, "", 2 },
        { "outMidQ", "Out Mid Q", 0.4f, 4, 0.8f, "", 2 },
        { "inEqOn", "In EQ On", 0, 1, 1, "", 3 },
        { "outEqOn", "Out EQ On", 0, 1, 1, "", 3 },
        { "gateRelease", "Gate Release", 10, 1000, 120, "ms", 4 },
        { "gateFloor", "Gate Floor", -60, 0, -60, "dB", 4 },
    };

    struct ParametersTest : ::testing::Test
    {
        RudoZedProcessor processor;

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            auto* p = processor.parameterState.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // The real value is normalised first because getText expects 0 to 1. The parameter then
        // converts it back before formatting, so the text shows the snapped value.
        juce::String textAt (const juce::String& id, float value)
        {
            auto& p = parameter (id);
            return p.getText (p.convertTo0to1 (value), 0);
        }

        // getValueForText returns a normalised value, so the result is turned back into real
        // units. Typed values outside the range come out at its nearest end.
        float valueFromText (const juce::String& id, const juce::String& text)
        {
            auto& p = parameter (id);
            return p.convertFrom0to1 (p.getValueForText (text));
        }
    };
}

TEST_F (ParametersTest, LayoutMatchesTheHostOrderWithRangesDefaultsLabelsAndVersions)
{
    const auto& parameters = processor.getParameters();
    // Both size checks are fatal on purpose: the loop indexes the expected table with the
    // processor's count and would read past its end if the table were shorter.
    ASSERT_EQ (parameters.size(), ParameterIds::numParameters);
    ASSERT_EQ ((size_t) parameters.size(), std::size (expectedParameters));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        // getParameters hands out the plain base class, while the range and the real-unit
        // conversions belong to RangedAudioParameter.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr) << i;
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, expected.start);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, expected.end);
        // getDefaultValue is normalised, so it is converted before the comparison. The tolerance
        // allows for rounding on the way through a curved range, such as 100 Hz within 30 to 500
        // Hz.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue, 1.0e-5f);
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_EQ (p->getVersionHint(), expected.version);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST_F (ParametersTest, IntervalsAndCentresOfTheRanges)
{
    // centre is the real value at normalised 0.5. The gate is linear, (-96 + 0) / 2 = -48, but
    // inLowFreq gives 120 where a linear range of 30 to 500 would give 265, so this catches a lost
    // skew.
    struct Case { const char* id; float interval; float centre; };
    const Case cases[] = {
        { "gate", 0.5f, -48.0f }, { "volume", 0.1f, -12.0f }, { "inLowGain", 0.1f, 0.0f },
        { "inLowFreq", 1.0f, 120.0f }, { "outMidFreq", 1.0f, 1000.0f }, { "inHighFreq", 1.0f, 4000.0f },
        { "gateRelease", 1.0f, 120.0f }, { "gateFloor", 1.0f, -30.0f }, { "fuzz", 0.0f, 0.5f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = parameter (c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        // One step of the range is close enough. An interval of 0 means a continuous range, as for
        // fuzz, and would leave no tolerance at all, hence the fixed small one.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.centre, c.interval > 0.0f ? c.interval : 1.0e-4f);
    }
}

// The Q range is stored as 0.4 to 4 but its normalised direction is reversed: 0 gives 4 and 1
// gives 0.4. Code that assumes start lies at normalised 0 gets these two parameters backwards.
TEST_F (ParametersTest, QMappingRunsFromNarrowToWideWithItsDefaultInTheMiddle)
{
    for (auto* id : { "inMidQ", "outMidQ" })
    {
        auto& q = parameter (id);
        EXPECT_FLOAT_EQ (q.convertFrom0to1 (0.0f), 4.0f);
        // A quarter of the way is the geometric mean of 4 and 0.8, sqrt(3.2) = 1.789. A linear
        // path between them would give 2.4.
        EXPECT_NEAR (q.convertFrom0to1 (0.25f), 1.789f, 1.0e-3f);
        EXPECT_FLOAT_EQ (q.convertFrom0to1 (0.5f), 0.8f);
        EXPECT_FLOAT_EQ (q.convertFrom0to1 (1.0f), 0.4f);
        EXPECT_FLOAT_EQ (q.getDefaultValue(), 0.5f);
        EXPECT_NEAR (q.convertTo0to1 (0.4f), 1.0f, 1.0e-6f);
        EXPECT_NEAR (q.convertTo0to1 (4.0f), 0.0f, 1.0e-6f);
        EXPECT_NEAR (q.convertTo0to1 (10.0f), 0.0f, 1.0e-6f);   // clamped
        EXPECT_NEAR (q.convertFrom0to1 (q.convertTo0to1 (2.5f)), 2.5f, 1.0e-4f);   // no snapping
    }
}

TEST_F (ParametersTest, ValueToText)
{
    // The values are ones the parameters can hold after snapping. Frequencies below 1000 are whole
    // Hz, then kHz with two decimals, and with one decimal from 10000 up.
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "fuzz", 0.3f, "30" }, { "mix", 1.0f, "100" }, { "tone", 0.0f, "0" },
        { "gate", -96.0f, "Off" }, { "gate", -95.5f, "-95.5 dB" }, { "gate", -42.5f, "-42.5 dB" },
        { "gate", -0.5f, "-0.5 dB" }, { "gate", 0.0f, "0 dB (closed)" },
        { "volume", 0.0f, "0.0 dB" }, { "volume", 0.1f, "+0.1 dB" }, { "volume", 12.0f, "+12.0 dB" },
        { "volume", -36.0f, "-36.0 dB" }, { "inMidGain", 3.0f, "+3.0 dB" }, { "outLevel", -12.5f, "-12.5 dB" },
        { "inMidFreq", 999.0f, "999 Hz" }, { "inMidFreq", 1000.0f, "1.00 kHz" }, { "inLowFreq", 120.0f, "120 Hz" },
        { "inHighFreq", 3000.0f, "3.00 kHz" }, { "outHighFreq", 10000.0f, "10.0 kHz" },
        { "outHighFreq", 16000.0f, "16.0 kHz" },
        { "inMidQ", 0.8f, "0.80" }, { "outMidQ", 4.0f, "4.00" },
        { "gateRelease", 120.0f, "120 ms" }, { "gateRelease", 999.0f, "999 ms" }, { "gateRelease", 1000.0f, "1.00 s" },
        { "gateFloor", -59.0f, "-59 dB" }, { "gateFloor", -24.0f, "-24 dB" },
        { "mode", 0.0f, "Germanium" }, { "mode", 1.0f, "Silicon" }, { "mode", 2.0f, "Tube" },
    };

    for (auto& c : cases)
        EXPECT_EQ (textAt (c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;

    // Kept out of the table because juce::String expects plain ASCII from a char pointer; text
    // with other characters has to go through fromUTF8.
    EXPECT_EQ (textAt ("gateFloor", -60.0f), juce::String::fromUTF8 ("-\xe2\x88\x9e"));
}

// These values go straight to the text functions. Through the gate parameter, with its step of
// 0.5, -95.99 would snap to -96 and the edge between word and number could not be seen.
TEST (ParameterText, WordThresholdsSitJustInsideTheRangeEnds)
{
    using namespace ParameterText;
    const auto minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");

    EXPECT_EQ (thresholdToText (-95.99f), "Off");
    // Just past the edge the number is rounded as usual, so it can read like the range end without
    // being replaced by the word.
    EXPECT_EQ (thresholdToText (-95.98f), "-96.0 dB");
    EXPECT_EQ (thresholdToText (-0.01f), "0 dB (closed)");
    EXPECT_EQ (thresholdToText (-0.02f), "-0.0 dB");
    // The unit changes where the rounded milliseconds would reach 1000, so 999.5 becomes seconds
    // and "1000 ms" is not shown.
    EXPECT_EQ (releaseToText (999.5f), "1.00 s");
    EXPECT_EQ (releaseToText (999.4f), "999 ms");
    EXPECT_EQ (floorToText (-59.99f), minusInfinity);
    EXPECT_EQ (floorToText (-59.98f), "-60 dB");
    // The plus sign follows the rounded number: 0.04 rounds to zero and has none, 0.05 rounds to
    // 0.1 and has one.
    EXPECT_EQ (decibelToText (0.04f), "0.0 dB");
    EXPECT_EQ (decibelToText (0.05f), "+0.1 dB");
    // The number of decimals is chosen before rounding. 9999 is still below 10000, so it keeps two
    // decimals and reads 10.00 where 10000 reads 10.0.
    EXPECT_EQ (frequencyToText (9999.0f), "10.00 kHz");
}

// Parsing ignores case and leading spaces, accepts a comma as the decimal mark and may omit the
// unit. Percent text is divided by 100, so "75" gives 0.75 and "250" is limited to 1. A "k"
// multiplies by 1000, and so does a lone "s" for the release; "300ms" also ends in s but must stay
// 300.
TEST_F (ParametersTest, TextToValue)
{
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "fuzz", "75", 0.75f }, { "fuzz", "  30", 0.3f }, { "mix", "250", 1.0f },
        { "gate", "off", -96.0f }, { "gate", "  OFF ", -96.0f }, { "gate", "Off", -96.0f }, { "gate", "-42.5 dB", -42.5f },
        { "gate", "5", 0.0f },
        { "volume", "+3.0 dB", 3.0f }, { "volume", "-12.5", -12.5f }, { "volume", "100", 12.0f },
        { "inHighFreq", "2.5k", 2500.0f }, { "inHighFreq", "2.5 KHZ", 2500.0f }, { "inHighFreq", "50k", 16000.0f },
        { "inMidFreq", "440 Hz", 440.0f }, { "inLowFreq", "120", 120.0f },
        { "inMidQ", "1,5", 1.5f }, { "outMidQ", "2.00", 2.0f },
        { "gateRelease", "0.3s", 300.0f }, { "gateRelease", "0.5 s", 500.0f }, { "gateRelease", "300ms", 300.0f },
        { "gateRelease", "250 ms", 250.0f }, { "gateRelease", "250", 250.0f },
        { "gateFloor", "-inf", -60.0f }, { "gateFloor", "INF", -60.0f }, { "gateFloor", "-24 dB", -24.0f },
    };

    for (auto& c : cases)
        EXPECT_NEAR (valueFromText (c.id, c.text), c.value, 1.0e-3f) << c.id << " from \"" << c.text << "\"";

    // The symbol means the lowest floor with or without its minus sign, just as "INF" and "-inf"
    // do.
    EXPECT_NEAR (valueFromText ("gateFloor", juce::String::fromUTF8 ("\xe2\x88\x9e")), -60.0f, 1.0e-4f);
    EXPECT_NEAR (valueFromText ("gateFloor", juce::String::fromUTF8 ("-\xe2\x88\x9e")), -60.0f, 1.0e-4f);
}

TEST_F (ParametersTest, HostBypassIsTheBypassParameter)
{
    // Compares pointers, not values: the host's bypass control and the saved parameter must be one
    // object, or the two could disagree.
    EXPECT_EQ (processor.getBypassParameter(), processor.parameterState.getParameter (ParameterIds::bypass));
}

// Equal input and output sets are not enough, as 5.1 to 5.1 is refused. Mono to mono and stereo to
// stereo are the accepted pairs here.
TEST_F (ParametersTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };

    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // Here the output bus is absent from the layout, which differs from a bus that is present but
    // disabled.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

// Hosts query these to decide how to drive the plugin: a zero tail says that no sound follows the
// end of the input, and without double precision support they have to send float buffers.
TEST_F (ParametersTest, ShellAnswers)
{
    EXPECT_EQ (processor.getName(), "Kestrovan Fuzz");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}
