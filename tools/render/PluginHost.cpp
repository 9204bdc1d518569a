/*
 * Loads a plug-in bundle and moves settings between text, real units and the host's normalised 0
 * to 1 scale. Real values are read from the plug-in's own state XML, so a VST3's range is learnt
 * by setting a parameter, reading the state back and then restoring it. Text flows through
 * readValue, which relies on describe for the range, words and units, and on to setRealValues,
 * which edits the state in one go. Functions that probe a VST3 change the live instance for a
 * moment, so they must not run while it is processing audio. LV2 instances take a simpler path,
 * because their host texts already give plain numbers.
 */
#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"
#include "tools/render/StrictNumber.h"

#include <cmath>
#include <limits>

namespace PluginHost
{
Loaded load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& errorMessage)
{
    // The format manager travels with the instance, and a failed load still returns it beside a
    // null instance. Callers therefore test instance, not formats.
    Loaded result;
    result.formats = std::make_unique<juce::AudioPluginFormatManager>();
    result.formats->addFormat (new juce::VST3PluginFormat());
    result.formats->addFormat (new juce::LV2PluginFormat());

    if (! bundle.exists())
    {
        errorMessage = "plug-in not found: " + bundle.getFullPathName();
        return result;
    }

    juce::OwnedArray<juce::PluginDescription> types;

    // The search stops at the first format that finds a plug-in in the bundle, with VST3 asked
    // before LV2. If a bundle holds several plug-ins, the first description is the one created
    // below.
    for (auto* format : result.formats->getFormats())
        if (types.isEmpty() && format->fileMightContainThisPluginType (bundle.getFullPathName()))
            format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        errorMessage = "not a loadable VST3 or LV2 plug-in: " + bundle.getFullPathName();
        return result;
    }

    juce::String loadError;
    result.instance = result.formats->createPluginInstance (*types.getFirst(), sampleRate, blockSize, loadError);

    if (result.instance == nullptr)
        errorMessage = "the plug-in did not load: " + (loadError.isNotEmpty() ? loadError : bundle.getFullPathName());

    return result;
}

namespace
{
    // A VST3 host sees the numeric IDs that JUCE's VST3 client derives from
    // the string IDs; an LV2 host sees the parameters' URIs, which end in
    // ":" and the string ID.
    bool hostIdMatches (juce::AudioProcessorParameter& parameter, const juce::String& stringId)
    {
        // Host-side IDs exist on hosted parameters alone, so any other kind of parameter cannot
        // match.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);

        if (hosted == nullptr)
            return false;

        // Three spellings are accepted: the string ID itself, its VST3 number written as text, and
        // an LV2 URI's tail. For example, "des:gate" matches "gate". The prefix test keeps an
        // ordinary ID that happens to contain a colon from being cut.
        const auto hostId = hosted->getParameterID();
        return hostId == stringId
            || hostId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (stringId, true))
            || ((hostId.startsWith ("des:") || hostId.contains ("://"))
                && hostId.fromLastOccurrenceOf (":", false, false) == stringId);
    }

    // Sets a normalised value and reads back the real one from the plug-in's
    // state; only a VST3 instance updates its state at once.
    double realAt (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter,
                   const juce::String& id, float normalised)
    {
        // This leaves the parameter at the probed value, so a caller must hold a RestoreState
        // first. An ID that the state lacks reads as 0.0, since the lookup then gives an empty
        // string.
        parameter.setValueNotifyingHost (normalised);
        return realValues (plugin)[id].getDoubleValue();
    }

    // Puts the plug-in's settings back after probing them.
    struct RestoreState
    {
        // The blob is taken before any probing and written back by the destructor, so early
        // returns restore the settings too. The plug-in is held by reference and must outlive this
        // object.
        explicit RestoreState (juce::AudioPluginInstance& p) : plugin (p), blob (PluginState::pluginBlob (p)) {}
        ~RestoreState() { PluginState::setPluginBlob (plugin, blob); }

        juce::AudioPluginInstance& plugin;
        const juce::MemoryBlock blob;
    };

    juce::String number (double value)
    {
        // The zeros and the point are trimmed in two passes: 20 becomes "20.000000", then "20.",
        // then "20". One pass over both characters would go on to eat the 0 of 20.
        return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    // low and high are the values at normalised 0 and 1, so low may be the larger one. Range
    // checks and messages use these two functions for that reason.
    double minimum (const Forms& forms) { return juce::jmin (forms.low, forms.high); }
    double maximum (const Forms& forms) { return juce::jmax (forms.low, forms.high); }
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& stringId)
{
    // The host's bypass has to be tried before the ID search, which could otherwise return the
    // plug-in's own bypass parameter. Without a host bypass, the ordinary search still runs.
    if (PluginState::isLv2 (plugin) && stringId == PluginState::bypassId)
        if (auto* bypass = plugin.getBypassParameter())
            return bypass;

    for (auto* parameter : plugin.getParameters())
        if (hostIdMatches (*parameter, stringId))
            return parameter;

    return nullptr;
}

juce::String stringIdOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter)
{
    // Mirrors the special case in findParameter, so that an ID given out here leads back to the
    // same parameter.
    if (PluginState::isLv2 (plugin) && &parameter == plugin.getBypassParameter())
        return PluginState::bypassId;

    // A VST3's numeric ID cannot be turned back into its string, so the IDs recorded in the state
    // are tried one by one until one matches.
    const auto values = PluginState::parameterValues (PluginState::pluginBlob (plugin));

    for (auto& id : values.getAllKeys())
        if (hostIdMatches (parameter, id))
            return id;

    // With no match in the state, the host's ID is returned, cut to its tail if it starts with
    // "des:". A parameter without a host ID falls through to its index.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
    {
        const auto hostId = hosted->getParameterID();
        return hostId.startsWith ("des:") ? hostId.fromLastOccurrenceOf (":", false, false) : hostId;
    }

    return juce::String (parameter.getParameterIndex());
}

bool describe (juce::AudioPluginInstance& plugin, const juce::String& stringId, Forms& forms)
{
    auto* parameter = findParameter (plugin, stringId);

    if (parameter == nullptr)
        return false;

    // Cleared after the lookup, so an unknown ID leaves the caller's forms untouched, while a
    // known one leaves no words or units from an earlier call.
    forms = {};
    // A discrete parameter with 2 to 64 steps is handled as a choice. Beyond that it is treated as
    // a continuous range, which also keeps the word list short.
    const auto steps = parameter->getNumSteps();
    forms.whole = parameter->isDiscrete() && steps >= 2 && steps <= 64;

    if (forms.whole)
    {
        // Choices and switches count from 0 in both formats.
        forms.low = 0.0;
        // Step i sits at normalised i / (steps - 1). With three steps the texts are read at 0, 0.5
        // and 1, and stand for the real values 0, 1 and 2.
        forms.high = steps - 1;

        for (int i = 0; i < steps; ++i)
            forms.words.add (steps == 2 ? juce::String (i == 0 ? "Off" : "On")
                                        : parameter->getText ((float) i / (float) (steps - 1), 64));

        forms.example = forms.words[0];
        return true;
    }

    if (! PluginState::isVst3 (plugin))
    {
        // JUCE's LV2 host maps the port's range linearly and shows plain numbers.
        forms.low = parameter->getText (0.0f, 64).getDoubleValue();
        forms.high = parameter->getText (1.0f, 64).getDoubleValue();
        forms.example = number (forms.low);
        return true;
    }

    // Must come before the first realAt, or the settings it saves would already be altered. It
    // puts them back when the function returns, after the texts below have been gathered.
    const RestoreState restore (plugin);
    forms.low = realAt (plugin, *parameter, stringId, 0.0f);
    forms.high = realAt (plugin, *parameter, stringId, 1.0f);
    forms.example = parameter->getText (parameter->getDefaultValue(), 64);

    // Eleven evenly spaced points are sampled, since a plug-in may change unit along its range or
    // show a word at one end. A unit or word that appears only between these points is not
    // collected.
    for (int i = 0; i <= 10; ++i)
    {
        const auto text = parameter->getText ((float) i / 10.0f, 64).trim();
        const auto length = StrictNumber::leadingLength (text);

        if (length == 0)
            forms.shownWords.addIfNotAlreadyThere (text, true);
        else if (const auto unit = text.substring (length).trim(); unit.isNotEmpty())
            forms.units.addIfNotAlreadyThere (unit, true);
    }

    return true;
}

juce::String acceptedForms (const juce::String& id, const Forms& forms)
{
    if (forms.whole)
        return id + " takes " + forms.words.joinIntoString (", ") + " (any case) or a whole number from "
             + number (minimum (forms)) + " to " + number (maximum (forms));

    juce::String text = id + " takes a number from " + number (minimum (forms)) + " to " + number (maximum (forms));

    if (forms.units.isEmpty() && forms.shownWords.isEmpty())
        return text;

    juce::StringArray texts;

    // With a range of 20 to 20000, the unit Hz and the example "440 Hz", the line ends: from 20 to
    // 20000, or a number with its unit (Hz, as in "440 Hz").
    if (! forms.units.isEmpty())
        texts.add ("a number with its unit (" + forms.units.joinIntoString (", ") + ", as in \"" + forms.example + "\")");

    for (auto& word : forms.shownWords)
        texts.add ("\"" + word + "\"");

    return text + ", or " + texts.joinIntoString (" or ");
}

bool readValue (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& value,
                double& realValue, juce::String& errorMessage)
{
    // On a VST3, describe briefly moves the parameter and restores it, so even reading a value
    // touches the instance.
    Forms forms;

    if (! describe (plugin, id, forms))
    {
        errorMessage = "unknown parameter ID: " + id;
        return false;
    }

    const auto text = value.trim();

    if (text.isEmpty())
    {
        errorMessage = "no value given for " + id + ": " + acceptedForms (id, forms);
        return false;
    }

    if (const auto parsed = StrictNumber::parse (text))
    {
        // The ends are floats shown as decimals: 0.4 stands for 0.40000000596,
        // so the slack covers a float's rounding at either end.
        const auto slack = 1.0e-9 * (maximum (forms) - minimum (forms));
        // For an end of 0.40000000596 this allows about 4.8e-8, well above the 6e-9 between that
        // float and the typed 0.4.
        const auto floatRounding = [] (double end) { return (double) std::numeric_limits<float>::epsilon() * std::abs (end); };

        if (*parsed < minimum (forms) - slack - floatRounding (minimum (forms))
            || *parsed > maximum (forms) + slack + floatRounding (maximum (forms))
            || (forms.whole && *parsed != std::round (*parsed)))
        {
            errorMessage = id + "=" + text + " is out of range: " + acceptedForms (id, forms);
            return false;
        }

        // Pulls a value accepted through the slack back onto the exact end, so no result lies
        // outside the range.
        realValue = juce::jlimit (minimum (forms), maximum (forms), *parsed);
        return true;
    }

    // words is filled for choices and switches alone, so other parameters skip this loop. The
    // position gives the value: the third word means 2 when low is 0.
    for (int i = 0; i < forms.words.size(); ++i)
    {
        if (forms.words[i].equalsIgnoreCase (text))
        {
            realValue = forms.low + i;
            return true;
        }
    }

    // A number with a unit the plug-in shows, or a word it shows, goes to the
    // plug-in's own text reading; nothing else does, since that reading takes
    // any text that starts with a number.
    const auto length = StrictNumber::leadingLength (text);
    // The typed unit may be a shortened form of a shown one: "2.5k" leaves "k", which begins
    // "kHz". A longer or different unit is not plausible.
    const auto unit = text.substring (length).trim();
    bool plausible = forms.shownWords.contains (text, true);

    for (auto& shown : forms.units)
        plausible = plausible || (length > 0 && unit.isNotEmpty() && shown.startsWithIgnoreCase (unit));

    // The lookup cannot fail here because describe already found the parameter. The plug-in turns
    // the text into a normalised value, and realAt gives its real value before restore undoes the
    // change.
    if (plausible && PluginState::isVst3 (plugin))
    {
        auto* parameter = findParameter (plugin, id);
        const RestoreState restore (plugin);
        realValue = realAt (plugin, *parameter, id, parameter->getValueForText (text));
        return true;
    }

    errorMessage = "cannot read \"" + value + "\" as a value of " + id + ": " + acceptedForms (id, forms);

    if (! PluginState::isVst3 (plugin) && length > 0)
        errorMessage << " (an LV2 host passes numbers only, so the LV2 reads no units)";

    return false;
}

bool setRealValues (juce::AudioPluginInstance& plugin, const std::vector<std::pair<juce::String, double>>& values,
                    juce::String& errorMessage)
{
    if (values.empty())
        return true;

    // The edits are made on a copy of the state, and the plug-in receives it after every ID has
    // been found. One unknown ID therefore leaves all the settings as they were. If an ID is
    // repeated, its last value stays.
    auto blob = PluginState::pluginBlob (plugin);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (xml == nullptr)
    {
        errorMessage = "the plug-in's state cannot be read";
        return false;
    }

    for (auto& [id, value] : values)
    {
        auto* child = xml->getChildByAttribute ("id", id);

        if (child == nullptr)
        {
            errorMessage = "the plug-in's state has no parameter " + id;
            return false;
        }

        child->setAttribute ("value", value);
    }

    juce::MemoryBlock newBlob;
    juce::AudioProcessor::copyXmlToBinary (*xml, newBlob);
    PluginState::setPluginBlob (plugin, newBlob);
    return true;
}

bool applySetting (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& value,
                   juce::String& errorMessage)
{
    double real = 0.0;
    // The && keeps a value that could not be read from reaching the plug-in.
    return readValue (plugin, id, value, real, errorMessage) && setRealValues (plugin, { { id, real } }, errorMessage);
}

float normalisedFor (juce::AudioPluginInstance& plugin, const juce::String& id, double realValue)
{
    Forms forms;
    auto* parameter = findParameter (plugin, id);

    // An empty range would divide by zero below, so it gives 0, as an unknown parameter does.
    if (parameter == nullptr || ! describe (plugin, id, forms) || forms.high == forms.low)
        return 0.0f;

    // This also works for a falling range: from 10 down to 0, the value 7.5 gives -2.5 / -10 =
    // 0.25. Values outside the range end at 0 or 1.
    const auto linear = (float) juce::jlimit (0.0, 1.0, (realValue - forms.low) / (forms.high - forms.low));

    if (forms.whole || ! PluginState::isVst3 (plugin))
        return linear;

    // The VST3 shows only normalised values and the mapping may be skewed:
    // search for the one whose real value is wanted (the ends may be either way round).
    const RestoreState restore (plugin);
    float below = 0.0f, above = 1.0f;
    const bool rising = forms.high > forms.low;

    // Each pass halves the interval, so it falls below 1.0e-7 after 24 passes, and the limit of 40
    // is a backstop. The search relies on the real value moving in one direction. On a falling
    // range, a value that is too small lowers the upper bound instead of raising the lower one.
    for (int i = 0; i < 40 && above - below > 1.0e-7f; ++i)
    {
        const auto middle = 0.5f * (below + above);
        const auto real = realAt (plugin, *parameter, id, middle);
        ((real < realValue) == rising ? below : above) = middle;
    }

    // Both bounds are measured because a stepped mapping can put the nearest value on either side.
    // A tie goes to the lower position.
    const auto lowError = std::abs (realAt (plugin, *parameter, id, below) - realValue);
    const auto highError = std::abs (realAt (plugin, *parameter, id, above) - realValue);
    return lowError <= highError ? below : above;
}

juce::StringPairArray realValues (juce::AudioPluginInstance& plugin)
{
    return PluginState::parameterValues (PluginState::pluginBlob (plugin));
}

bool setChannelLayout (juce::AudioPluginInstance& plugin, int numChannels)
{
    // Builds one input and one output bus of the same width, so the result is false when the
    // plug-in refuses that pairing.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}

int prepareAndReadLatency (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay (sampleRate, blockSize);

    if (! PluginState::isLv2 (plugin))
        return plugin.getLatencySamples();

    // processBlock reads and writes the same buffer, so it needs as many channels as the larger
    // side. It must also be cleared, as a new AudioBuffer's samples are not initialised.
    juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                      blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);

    // JUCE's LV2 host makes a new instance from the saved state here, so the
    // block of silence leaves nothing behind.
    plugin.prepareToPlay (sampleRate, blockSize);
    return plugin.getLatencySamples();
}
}
