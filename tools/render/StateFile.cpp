#include "tools/render/StateFile.h"
#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"
#include "plugin/StateReader.h"

#include <cmath>
#include <optional>

namespace StateFile
{
namespace
{
    // An LV2 host's state text holds the blob in base64 (4 characters per
    // 3 bytes) beside the control ports' values.
    constexpr juce::int64 maxFileBytes = 2 * (juce::int64) StateReader::maxBlobBytes;

    // One value the blob sets to a finite number the plug-in knows, to watch.
    struct Probe
    {
        juce::String id;
        double wanted = 0.0, low = 0.0, high = 0.0;
    };

    bool findProbe (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob, Probe& probe)
    {
        const auto values = PluginState::parameterValues (blob);

        for (int i = 0; i < values.size(); ++i)
        {
            const auto id = values.getAllKeys()[i];
            const auto text = values.getAllValues()[i].trim();
            PluginHost::Forms forms;

            // Through an LV2 the bypass follows lv2:enabled, not the blob.
            if (id == PluginState::bypassId || ! text.containsOnly ("0123456789.-+eE") || text.isEmpty()
                || ! PluginHost::describe (plugin, id, forms) || forms.low == forms.high)
                continue;

            const auto number = text.getDoubleValue();

            if (! std::isfinite (number))
                continue;

            probe.id = id;
            probe.low = juce::jmin (forms.low, forms.high);
            probe.high = juce::jmax (forms.low, forms.high);
            probe.wanted = juce::jlimit (probe.low, probe.high, number);
            return true;
        }

        return false;
    }

    std::optional<double> heldValue (juce::AudioPluginInstance& plugin, const juce::String& id)
    {
        const auto values = PluginState::parameterValues (PluginState::pluginBlob (plugin));

        if (! values.containsKey (id))
            return std::nullopt;

        return values[id].getDoubleValue();
    }
}

bool read (const juce::File& file, juce::MemoryBlock& contents, juce::String& errorMessage)
{
    const auto name = "the state file " + file.getFullPathName();

    if (! file.existsAsFile())
    {
        errorMessage = "cannot read " + name + ": " + (file.isDirectory() ? "it is a folder" : "no such file");
        return false;
    }

    juce::FileInputStream in (file);

    if (! in.openedOk())
    {
        errorMessage = "cannot read " + name + ": " + in.getStatus().getErrorMessage();
        return false;
    }

    contents.reset();
    in.readIntoMemoryBlock (contents, maxFileBytes + 1);

    if ((juce::int64) contents.getSize() > maxFileBytes)
    {
        errorMessage = name + " is larger than any state of this plug-in (more than "
                     + juce::String (maxFileBytes) + " bytes)";
        return false;
    }

    if (contents.getSize() >= 4 && std::memcmp (contents.getData(), "VC2!", 4) == 0
        && contents.getSize() > (size_t) StateReader::maxBlobBytes)
    {
        errorMessage = name + " is larger than any state of this plug-in (" + juce::String (contents.getSize())
                     + " bytes; a state has at most " + juce::String (StateReader::maxBlobBytes) + ")";
        return false;
    }

    return true;
}

bool restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob, juce::String& errorMessage)
{
    if (blob.getSize() > (size_t) StateReader::maxBlobBytes)
    {
        errorMessage = "the plug-in's settings in it are larger than any state of this plug-in ("
                     + juce::String (blob.getSize()) + " bytes)";
        return false;
    }

    // A plug-in that refuses a state keeps what it had, which may well be
    // what the file says too. So one value the file sets is first moved to
    // the end of its range farther from the file's value: if it is still
    // there after the restore, the plug-in did not take the state.
    Probe probe;
    bool watching = false;
    double away = 0.0;

    if (findProbe (plugin, blob, probe))
    {
        away = probe.wanted - probe.low > probe.high - probe.wanted ? probe.low : probe.high;
        juce::String ignored;

        if (PluginHost::setRealValues (plugin, { { probe.id, away } }, ignored))
            if (const auto held = heldValue (plugin, probe.id))
                watching = std::abs (*held - away) < 0.25 * (probe.high - probe.low);
    }

    PluginState::setPluginBlob (plugin, blob);

    if (watching)
    {
        const auto held = heldValue (plugin, probe.id);

        if (! held || std::abs (*held - away) < 0.25 * (probe.high - probe.low))
        {
            errorMessage = "the plug-in refused the state (it kept its own settings: " + probe.id + " is "
                         + (held ? juce::String (*held) : juce::String ("unset")) + ", the file says "
                         + juce::String (probe.wanted) + ")";
            return false;
        }
    }

    return true;
}
}
