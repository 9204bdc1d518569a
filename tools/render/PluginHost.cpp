#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"

namespace PluginHost
{
Loaded load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& errorMessage)
{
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
    // the string IDs; an LV2 host sees the string IDs as port symbols.
    bool hostIdMatches (juce::AudioProcessorParameter& parameter, const juce::String& stringId)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);

        if (hosted == nullptr)
            return false;

        const auto hostId = hosted->getParameterID();
        return hostId == stringId
            || hostId == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (stringId, true))
            || (hostId.startsWith ("des:") && hostId.fromLastOccurrenceOf (":", false, false) == stringId);
    }

    bool isPlainNumber (const juce::String& text)
    {
        return text.containsOnly ("0123456789.-+eE") && text.containsAnyOf ("0123456789")
            && text.getDoubleValue() == juce::String (text.getDoubleValue()).getDoubleValue();
    }

    bool startsLikeNumber (const juce::String& text)
    {
        return juce::String ("0123456789.-+").containsChar (text[0]);
    }
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& stringId)
{
    for (auto* parameter : plugin.getParameters())
        if (hostIdMatches (*parameter, stringId))
            return parameter;

    return nullptr;
}

juce::String stringIdOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter)
{
    const auto values = PluginState::parameterValues (PluginState::get (plugin));

    for (auto& id : values.getAllKeys())
        if (hostIdMatches (parameter, id))
            return id;

    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
    {
        const auto hostId = hosted->getParameterID();
        return hostId.startsWith ("des:") ? hostId.fromLastOccurrenceOf (":", false, false) : hostId;
    }

    return juce::String (parameter.getParameterIndex());
}

bool applySetting (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& value,
                   juce::String& errorMessage)
{
    auto* parameter = findParameter (plugin, id);

    if (parameter == nullptr)
    {
        errorMessage = "unknown parameter ID: " + id;
        return false;
    }

    const auto text = value.trim();

    if (text.isEmpty())
    {
        errorMessage = "no value given for " + id;
        return false;
    }

    if (isPlainNumber (text))
    {
        // Real units go in through the plug-in's state, which stores them as
        // they are; the plug-in clamps what lies outside the range.
        auto blob = PluginState::get (plugin);

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        {
            if (auto* child = xml->getChildByAttribute ("id", id))
            {
                child->setAttribute ("value", text.getDoubleValue());
                juce::MemoryBlock newBlob;
                juce::AudioProcessor::copyXmlToBinary (*xml, newBlob);
                PluginState::set (plugin, newBlob);
                return true;
            }
        }
    }

    // A choice or switch also takes its own words in any case.
    const auto steps = parameter->getNumSteps();

    if (parameter->isDiscrete() && steps > 1 && steps <= 64)
    {
        for (int i = 0; i < steps; ++i)
        {
            const auto candidate = (float) i / (float) (steps - 1);

            if (parameter->getText (candidate, 64).equalsIgnoreCase (text))
            {
                parameter->setValueNotifyingHost (candidate);
                return true;
            }
        }
    }

    // Text the parameter cannot read falls back to one fixed value; such a
    // text is accepted only when it names that value.
    const auto normalised = parameter->getValueForText (text);
    const auto fallback = parameter->getValueForText (juce::String::fromUTF8 ("\xe2\x80\xa2"));

    if (! startsLikeNumber (text) && normalised == fallback
        && ! parameter->getText (normalised, 64).startsWithIgnoreCase (text))
    {
        errorMessage = "cannot read \"" + value + "\" as a value of " + id;
        return false;
    }

    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

juce::StringPairArray realValues (juce::AudioPluginInstance& plugin)
{
    return PluginState::parameterValues (PluginState::get (plugin));
}

bool setChannelLayout (juce::AudioPluginInstance& plugin, int numChannels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}
}
