/*
 * Builds the list of 28 host parameters, each with its ID, version hint, range, default and text
 * rules. createParameterLayout() adds them in a fixed order through small factory helpers, and
 * addEqBands() runs once for the input EQ and once for the output EQ. The order of the add calls
 * is the order of the parameters in the processor, so a parameter inserted in the middle would
 * shift the index of those after it.
 */
#include "plugin/RudoZedProcessor.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterText.h"
#include "plugin/QRange.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using TextFromValue = juce::String (*) (float, int);
    using ValueFromText = float (*) (const juce::String&);

    // Skews the range so that the knob's middle gives the centre value. For 30 to 500 Hz with
    // centre 120, a normalised 0.5 reads as 120 Hz, while an unskewed range would give 265 Hz.
    juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
    {
        juce::NormalisableRange<float> range (start, end, interval);
        range.setSkewForCentre (centre);
        return range;
    }

    // The two function pointers must be inverses of each other, since the parameter shows its
    // value through toText and reads typed text through fromText.
    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, int version, const juce::String& name,
                                                          juce::NormalisableRange<float> range, float defaultValue,
                                                          const juce::String& label,
                                                          TextFromValue toText, ValueFromText fromText)
    {
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withLabel (label)
                              .withStringFromValueFunction (toText)
                              .withValueFromStringFunction (fromText);

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name,
                                                            range, defaultValue, attributes);
    }

    std::unique_ptr<juce::AudioParameterBool> makeSwitch (const juce::String& id, int version,
                                                          const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name, defaultValue);
    }

    // Adds seven parameters with version hint 1. The ID is prefix plus suffix, so "in" and lowGain
    // make "inLowGain". Only the high band's default frequency differs between the two EQs.
    void addEqBands (Layout& layout, const juce::String& displayPrefix, const juce::String& idPrefix, float highDefault)
    {
        using namespace ParameterIds;
        using namespace ParameterText;
        const juce::NormalisableRange<float> gainRange (-15.0f, 15.0f, 0.1f);

        layout.add (makeFloat (idPrefix + lowGain, 1, displayPrefix + " Low Gain", gainRange, 0.0f, "dB",
                               decibelToText, decibelFromText));
        // The default need not be the centre: 100 Hz lies a little below the middle of the knob,
        // which is 120 Hz.
        layout.add (makeFloat (idPrefix + lowFreq, 1, displayPrefix + " Low Freq", centredRange (30.0f, 500.0f, 1.0f, 120.0f),
                               100.0f, "Hz", frequencyToText, frequencyFromText));
        layout.add (makeFloat (idPrefix + midGain, 1, displayPrefix + " Mid Gain", gainRange, 0.0f, "dB",
                               decibelToText, decibelFromText));
        layout.add (makeFloat (idPrefix + midFreq, 1, displayPrefix + " Mid Freq", centredRange (200.0f, 5000.0f, 1.0f, 1000.0f),
                               800.0f, "Hz", frequencyToText, frequencyFromText));
        layout.add (makeFloat (idPrefix + highGain, 1, displayPrefix + " High Gain", gainRange, 0.0f, "dB",
                               decibelToText, decibelFromText));
        layout.add (makeFloat (idPrefix + highFreq, 1, displayPrefix + " High Freq", centredRange (1000.0f, 16000.0f, 1.0f, 4000.0f),
                               highDefault, "Hz", frequencyToText, frequencyFromText));
        layout.add (makeFloat (idPrefix + level, 1, displayPrefix + " EQ Level", gainRange, 0.0f, "dB",
                               decibelToText, decibelFromText));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout RudoZedProcessor::createParameterLayout()
{
    using namespace ParameterIds;
    using namespace ParameterText;

    Layout layout;
    const juce::NormalisableRange<float> unitRange (0.0f, 1.0f);

    // Stored as a fraction from 0 to 1 and shown as a percentage: the default 0.3 reads as "30".
    layout.add (makeFloat (fuzz, 1, "Fuzz", unitRange, 0.3f, {}, percentToText, percentFromText));
    layout.add (makeFloat (tone, 1, "Tone", unitRange, 0.5f, {}, percentToText, percentFromText));
    // The default is the lower end of the range, which thresholdToText shows as "Off".
    layout.add (makeFloat (gate, 1, "Gate", { -96.0f, 0.0f, 0.5f }, -96.0f, "dB", thresholdToText, thresholdFromText));
    layout.add (makeFloat (volume, 1, "Volume", { -36.0f, 12.0f, 0.1f }, 0.0f, "dB", decibelToText, decibelFromText));
    layout.add (makeFloat (mix, 1, "Mix", unitRange, 1.0f, {}, percentToText, percentFromText));
    layout.add (makeSwitch (autogain, 1, "Auto Gain", true));

    addEqBands (layout, "In", inputEqPrefix, 3000.0f);
    addEqBands (layout, "Out", outputEqPrefix, 5000.0f);

    // The parameter's value is an index into this list, so reordering the names would change what
    // a stored value selects. Index 0, Germanium, is the default.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { mode, 1 }, "Mode",
                                                              juce::StringArray { "Germanium", "Silicon", "Tube" }, 0));
    // The processor's constructor casts this parameter to AudioParameterBool to hand it to the
    // host as the bypass, so it has to stay that type.
    layout.add (makeSwitch (bypass, 1, "Bypass", false));

    // The default 0.8 is the middle of the knob. This range runs backwards: turning up lowers the
    // Q and widens the band.
    layout.add (makeFloat (juce::String (inputEqPrefix) + midQ, 2, "In Mid Q", makeQRange(), 0.8f, {}, qToText, qFromText));
    layout.add (makeFloat (juce::String (outputEqPrefix) + midQ, 2, "Out Mid Q", makeQRange(), 0.8f, {}, qToText, qFromText));
    layout.add (makeSwitch (juce::String (inputEqPrefix) + eqOn, 3, "In EQ On", true));
    layout.add (makeSwitch (juce::String (outputEqPrefix) + eqOn, 3, "Out EQ On", true));

    // Default and centre are both 120 ms, so the knob starts in the middle.
    layout.add (makeFloat (gateRelease, 4, "Gate Release", centredRange (10.0f, 1000.0f, 1.0f, 120.0f), 120.0f, "ms",
                           releaseToText, releaseFromText));
    // The default is the lower end, which floorToText shows as minus infinity.
    layout.add (makeFloat (gateFloor, 4, "Gate Floor", { -60.0f, 0.0f, 1.0f }, -60.0f, "dB", floorToText, floorFromText));

    return layout;
}
