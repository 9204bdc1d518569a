#include "tools/render/PluginState.h"

namespace PluginState
{
namespace
{
    constexpr const char* privateDataMagic = "JUCEPrivateData";

    // The client appends [int64 0][private data][int64 size]["JUCEPrivateData"].
    void stripPrivateTrailer (juce::MemoryBlock& data)
    {
        const auto magicSize = std::strlen (privateDataMagic);
        const auto size = data.getSize();

        if (size < magicSize + 2 * sizeof (juce::int64))
            return;

        auto* bytes = static_cast<const char*> (data.getData());

        if (std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
            return;

        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
        const auto trailer = magicSize + 2 * sizeof (juce::uint64) + (size_t) privateSize;

        if (trailer <= size)
            data.setSize (size - trailer);
    }
}

bool isVst3 (juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "VST3";
}

juce::MemoryBlock get (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    if (! isVst3 (plugin))
        return hostState;

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock blob;

    if (xml != nullptr)
        if (auto* component = xml->getChildByName ("IComponent"))
            if (blob.fromBase64Encoding (component->getAllSubText()))
                stripPrivateTrailer (blob);

    return blob;
}

void set (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    if (! isVst3 (plugin))
    {
        plugin.setStateInformation (blob.getData(), (int) blob.getSize());
        return;
    }

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VST3PluginState");

    xml->deleteAllChildElementsWithTagName ("IComponent");
    xml->createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());

    juce::MemoryBlock newState;
    juce::AudioProcessor::copyXmlToBinary (*xml, newState);
    plugin.setStateInformation (newState.getData(), (int) newState.getSize());
}

juce::StringPairArray parameterValues (const juce::MemoryBlock& blob)
{
    juce::StringPairArray values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    return values;
}
}
