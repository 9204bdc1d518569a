/*
 * Takes the plug-in's own settings blob out of what a host saves, and puts one back in. pluginBlob
 * and setPluginBlob are the format-neutral pair: they use the LV2 state text for an LV2 and hand
 * other formats to get and set, which open and rebuild the VST3 wrapper. On the LV2 route the
 * bypass is translated both ways between the blob and the enabled port, because the port wins.
 * fromFile checks a saved file before it yields a blob, and does not change the plug-in.
 */
#include "tools/render/PluginState.h"
#include "tools/render/Lv2StateText.h"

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

        // The shortest possible trailer is the 15-character mark plus two 8-byte integers, 31
        // bytes in all. Anything smaller would make the reads below start before the data.
        if (size < magicSize + 2 * sizeof (juce::int64))
            return;

        auto* bytes = static_cast<const char*> (data.getData());

        if (std::memcmp (bytes + size - magicSize, privateDataMagic, magicSize) != 0)
            return;

        // The size is stored in little-endian order and copied with memcpy, since it may lie at an
        // unaligned address.
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
        // Counts the leading zero, the private data, the size field and the mark. With 40 bytes of
        // private data, 15 + 16 + 40 = 71 bytes are cut.
        const auto trailer = magicSize + 2 * sizeof (juce::uint64) + (size_t) privateSize;

        // A computed length greater than the blob leaves it whole.
        if (trailer <= size)
            data.setSize (size - trailer);
    }
}

bool isVst3 (juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "VST3";
}

bool isLv2 (juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "LV2";
}

namespace
{
    juce::String lv2StateText (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        return hostState.toString();
    }

    std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
    {
        // The root tag is checked as well as the encoding, so readable XML of another kind also
        // gives null.
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        return xml != nullptr && xml->hasTagName ("PARAMS") ? std::move (xml) : nullptr;
    }

    juce::MemoryBlock lv2Blob (const juce::String& text)
    {
        juce::MemoryBlock blob;
        juce::String ignored;

        // Text without a blob gives an empty result. The reason is dropped here; fromFile calls
        // findBlob itself to report it.
        if (! Lv2StateText::findBlob (text, blob, ignored))
            return {};

        // The port decides the bypass; the blob only catches up at the next block.
        if (const auto enabled = Lv2StateText::enabledValue (text))
        {
            if (auto xml = xmlOf (blob))
            {
                if (auto* bypass = xml->getChildByAttribute ("id", bypassId))
                {
                    // Enabled and bypass are opposites: an enabled value of 1 writes bypass 0, and
                    // a value of 0 writes bypass 1.
                    bypass->setAttribute ("value", *enabled > 0.5 ? 0.0 : 1.0);
                    juce::MemoryBlock adjusted;
                    juce::AudioProcessor::copyXmlToBinary (*xml, adjusted);
                    return adjusted;
                }
            }
        }

        // Without an enabled value, readable XML or a bypass entry, the blob is returned as it was
        // found.
        return blob;
    }
}

bool isPluginBlob (const juce::MemoryBlock& blob)
{
    return xmlOf (blob) != nullptr;
}

juce::MemoryBlock pluginBlob (juce::AudioPluginInstance& plugin)
{
    return isLv2 (plugin) ? lv2Blob (lv2StateText (plugin)) : get (plugin);
}

void setPluginBlob (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    if (! isLv2 (plugin))
    {
        set (plugin, blob);
        return;
    }

    // Starts from the instance's present state text, since the blob alone is not something the LV2
    // host can restore.
    auto text = Lv2StateText::withBlob (lv2StateText (plugin), blob);

    // The port has to follow the blob's bypass, or the old port value would override the setting
    // just given. The 0.5 threshold matches the one in lv2Blob, so a bypass written here reads
    // back the same.
    if (auto xml = xmlOf (blob))
        if (auto* bypass = xml->getChildByAttribute ("id", bypassId))
            text = Lv2StateText::withEnabled (text, bypass->getDoubleAttribute ("value") <= 0.5);

    // A named string keeps the bytes alive while setStateInformation reads them through the
    // pointer.
    const auto utf8 = text.toStdString();
    plugin.setStateInformation (utf8.data(), (int) utf8.size());
}

juce::MemoryBlock get (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    if (! isVst3 (plugin))
        return hostState;

    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock blob;

    // Each layer must be present: the XML, its IComponent child and text that decodes. This is
    // JUCE's own base64 form, not the standard one, so other decoders will not read it. The
    // trailer is stripped after decoding because it is part of the encoded bytes.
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
    // The current wrapper is reused so that its other children go back to the plug-in unchanged.
    plugin.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VST3PluginState");

    // The old element goes first, because get reads the first IComponent it finds. The new one
    // carries no private trailer, and stripPrivateTrailer leaves such a blob whole.
    xml->deleteAllChildElementsWithTagName ("IComponent");
    xml->createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());

    juce::MemoryBlock newState;
    juce::AudioProcessor::copyXmlToBinary (*xml, newState);
    plugin.setStateInformation (newState.getData(), (int) newState.getSize());
}

juce::StringPairArray parameterValues (const juce::MemoryBlock& blob)
{
    juce::StringPairArray values;

    // An unreadable blob gives an empty map. Values stay as text, and a repeated id keeps its last
    // value.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (child->getStringAttribute ("id"), child->getStringAttribute ("value"));

    return values;
}

bool fromFile (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& contents, juce::MemoryBlock& blob,
               juce::String& errorMessage)
{
    // The size is tested first so that memcmp stays within short files. Contents with this mark
    // must pass as a blob and are not tried as LV2 text afterwards.
    if (contents.getSize() >= 4 && std::memcmp (contents.getData(), "VC2!", 4) == 0)
    {
        // blob is assigned before the check, so it is overwritten even when this branch returns
        // false. The LV2 route below fills it on success alone.
        blob = contents;

        if (isPluginBlob (blob))
            return true;

        errorMessage = "damaged state file: its XML does not read as this plug-in's settings";
        return false;
    }

    if (! isLv2 (plugin))
    {
        errorMessage = "not a saved state of this plug-in (it starts with neither \"VC2!\" nor LV2 state text)";
        return false;
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (contents.getData()), (int) contents.getSize());
    // The running instance's own state text supplies the URI that the file has to match.
    const auto expectedUri = Lv2StateText::appliesTo (lv2StateText (plugin));

    // Empty contents, a zero byte or invalid UTF-8 cannot be state text. The empty test comes
    // first, so the later tests have bytes to look at.
    if (contents.isEmpty() || std::memchr (contents.getData(), 0, contents.getSize()) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (
            static_cast<const char*> (contents.getData()), (int) contents.getSize()))
    {
        errorMessage = "damaged state file: neither this plug-in's state nor LV2 state text";
        return false;
    }

    juce::MemoryBlock found;

    if (! Lv2StateText::findBlob (text, found, errorMessage))
    {
        errorMessage = "damaged LV2 state text: " + errorMessage;
        return false;
    }

    if (! isPluginBlob (found))
    {
        errorMessage = "damaged LV2 state text: the plug-in's settings in it do not read";
        return false;
    }

    if (Lv2StateText::appliesTo (text) != expectedUri)
    {
        errorMessage = "the LV2 state text is not for this plug-in (it should apply to <" + expectedUri + ">)";
        return false;
    }

    // The text goes through lv2Blob again, rather than found being used, so that the bypass
    // follows the enabled value saved in the file.
    blob = lv2Blob (text);
    return true;
}
}
