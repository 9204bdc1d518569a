#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Vst3FactoryInfo.h"
#include "tools/render/WavIo.h"

#if KFUZZ_HAS_SCREENSHOT
 #include "tools/render/Screenshot.h"
#endif

#include <ctime>
#include <iostream>
#include <unistd.h>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "kfuzz-render: " << message << std::endl;
        return 1;
    }

    double cpuSeconds()
    {
        return (double) std::clock() / CLOCKS_PER_SEC;
    }

    void showProgress (double fraction)
    {
        constexpr int width = 40;
        const auto filled = juce::jlimit (0, width, (int) (fraction * width));
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-')
                  << "] " << juce::roundToInt (fraction * 100.0) << "%" << std::flush;
    }

    bool applyStateAndSettings (juce::AudioPluginInstance& plugin, const RenderOptions& options, juce::String& error)
    {
        if (options.stateIn != juce::File())
        {
            juce::MemoryBlock blob;

            if (! options.stateIn.loadFileAsData (blob))
            {
                error = "cannot read the state file " + options.stateIn.getFullPathName();
                return false;
            }

            PluginState::set (plugin, blob);
        }

        for (auto& [id, value] : options.settings)
            if (! PluginHost::applySetting (plugin, id, value, error))
                return false;

        return true;
    }

    juce::String yesNo (bool b) { return b ? "yes" : "no"; }

    bool accepts (juce::AudioPluginInstance& plugin, int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return plugin.checkBusesLayoutSupported (layout);
    }

    int printInfo (const RenderOptions& options)
    {
        juce::String error;
        auto loaded = PluginHost::load (options.plugin, 44100.0, 512, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;
        const auto description = plugin.getPluginDescription();
        std::cout << "name: " << description.name << "\n"
                  << "vendor: " << description.manufacturerName << "\n"
                  << "version: " << description.version << "\n"
                  << "format: " << description.pluginFormatName << "\n"
                  << "categories: " << description.category << "\n";

        if (PluginState::isVst3 (plugin))
        {
            Vst3FactoryInfo factory;

            if (! readVst3FactoryInfo (options.plugin, factory, error))
                return fail (error);

            std::cout << "factory vendor: " << factory.vendor << "\n"
                      << "factory url: " << factory.url << "\n"
                      << "factory email: " << factory.email << "\n"
                      << "factory flags: " << factory.flags << "\n";

            for (auto& c : factory.classes)
                std::cout << "class: " << c.category << "\n"
                          << "  id: " << c.classIdHex << "\n"
                          << "  name: " << c.name << "\n"
                          << "  vendor: " << c.vendor << "\n"
                          << "  version: " << c.version << "\n"
                          << "  sdk version: " << c.sdkVersion << "\n"
                          << "  sub-categories: " << c.subCategories << "\n"
                          << "  flags: " << (int) c.classFlags << "\n"
                          << "  cardinality: " << c.cardinality << "\n";
        }

        plugin.prepareToPlay (44100.0, 512);
        std::cout << "latency: " << plugin.getLatencySamples() << "\n";
        plugin.releaseResources();

        std::cout << "mono->mono: " << yesNo (accepts (plugin, 1, 1)) << "\n"
                  << "stereo->stereo: " << yesNo (accepts (plugin, 2, 2)) << "\n"
                  << "mono->stereo: " << yesNo (accepts (plugin, 1, 2)) << "\n"
                  << "stereo->mono: " << yesNo (accepts (plugin, 2, 1)) << std::endl;
        return 0;
    }

    int listParameters (const RenderOptions& options)
    {
        juce::String error;
        auto loaded = PluginHost::load (options.plugin, 44100.0, 512, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;
        const auto freshState = PluginState::get (plugin);
        const auto defaults = PluginState::parameterValues (freshState);
        const auto& parameters = plugin.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto& parameter = *parameters[i];
            const auto id = PluginHost::stringIdOf (plugin, parameter);

            // The ends of the range in real units, as the plug-in records them.
            auto valueAt = [&] (float normalised) {
                parameter.setValueNotifyingHost (normalised);
                return PluginHost::realValues (plugin)[id].getDoubleValue();
            };
            const auto low = valueAt (0.0f), high = valueAt (1.0f);
            PluginState::set (plugin, freshState);

            std::cout << i << "\t" << id << "\t" << parameter.getName (128) << "\t"
                      << defaults[id].getDoubleValue() << "\t" << parameter.getText (parameter.getDefaultValue(), 128) << "\t"
                      << parameter.getLabel() << "\t" << juce::jmin (low, high) << "\t" << juce::jmax (low, high)
                      << "\n";
        }

        std::cout << std::flush;
        return 0;
    }

    int render (const RenderOptions& options)
    {
        juce::String error;
        WavIo::Audio input;

        if (! WavIo::read (options.input, input, error))
            return fail (error);

        const auto numChannels = input.samples.getNumChannels();
        const auto numSamples = input.samples.getNumSamples();
        auto loaded = PluginHost::load (options.plugin, input.sampleRate, options.blockSize, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;

        if (! PluginHost::setChannelLayout (plugin, numChannels))
            return fail ("the plug-in does not accept " + juce::String (numChannels) + " channels");

        if (! applyStateAndSettings (plugin, options, error))
            return fail (error);

        plugin.setNonRealtime (true);
        plugin.prepareToPlay (input.sampleRate, options.blockSize);

        // A host's offline bounce runs the latency on past the end and drops it
        // from the start, so output sample i belongs to input sample i.
        const auto latency = options.compensate ? juce::jmax (0, plugin.getLatencySamples()) : 0;
        const auto total = numSamples + latency;
        juce::AudioBuffer<float> output (numChannels, numSamples);
        juce::AudioBuffer<float> block (numChannels, options.blockSize);
        juce::MidiBuffer midi;
        const bool interactive = isatty (STDERR_FILENO) != 0;
        const auto cpuStart = cpuSeconds();

        for (int start = 0; start < total; start += options.blockSize)
        {
            const auto length = juce::jmin (options.blockSize, total - start);
            block.setSize (numChannels, length, false, false, true);
            block.clear();

            for (int c = 0; c < numChannels; ++c)
                if (start < numSamples)
                    block.copyFrom (c, 0, input.samples, c, start, juce::jmin (length, numSamples - start));

            plugin.processBlock (block, midi);

            // The block's samples land at stream positions start..start+length.
            const auto firstKept = juce::jmax (start, latency);
            const auto lastKept = juce::jmin (start + length, latency + numSamples);

            for (int c = 0; c < numChannels && firstKept < lastKept; ++c)
                output.copyFrom (c, firstKept - latency, block, c, firstKept - start, lastKept - firstKept);

            if (interactive)
                showProgress ((double) (start + length) / (double) juce::jmax (1, total));
        }

        const auto cpu = cpuSeconds() - cpuStart;
        plugin.releaseResources();

        if (interactive)
            std::cerr << std::endl;

        if (! WavIo::writeFloat (options.output, output, input.sampleRate, error))
            return fail (error);

        if (options.stateOut != juce::File())
        {
            const auto blob = PluginState::get (plugin);

            if (! WavIo::writeAtomically (options.stateOut, blob.getData(), blob.getSize(), error))
                return fail (error);
        }

        const auto seconds = (double) numSamples / input.sampleRate;
        std::cerr << juce::String (seconds, 3) << " s of audio in " << juce::String (cpu, 3) << " CPU s, realtime factor "
                  << (cpu > 0.0 ? juce::String (seconds / cpu, 1) : juce::String ("inf")) << std::endl;
        return 0;
    }

    int screenshot (const RenderOptions& options)
    {
       #if KFUZZ_HAS_SCREENSHOT
        juce::String error;
        auto loaded = PluginHost::load (options.plugin, 44100.0, 512, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;

        if (! applyStateAndSettings (plugin, options, error))
            return fail (error);

        plugin.prepareToPlay (44100.0, 512);
        const bool ok = writeEditorScreenshot (plugin, options.screenshot, options.scale,
                                               options.openInputEq, options.openOutputEq, error);
        plugin.releaseResources();
        return ok ? 0 : fail (error);
       #else
        juce::ignoreUnused (options);
        return fail ("this build has no screenshot support");
       #endif
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    juce::String error;

    if (! options.parse (args, juce::File (KFUZZ_DEFAULT_PLUGIN), error))
    {
        std::cerr << "kfuzz-render: " << error << "\n" << RenderOptions::usage();
        return 2;
    }

    switch (options.action)
    {
        case RenderOptions::Action::help:       std::cout << RenderOptions::usage(); return 0;
        case RenderOptions::Action::info:       return printInfo (options);
        case RenderOptions::Action::listParams: return listParameters (options);
        case RenderOptions::Action::screenshot: return screenshot (options);
        case RenderOptions::Action::render:     return render (options);
    }

    return 1;
}
