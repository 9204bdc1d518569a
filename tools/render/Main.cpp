/*
 * Loads one audio plug-in and, as the command line asks, prints its details, lists its parameters,
 * renders a WAV file through it or saves a picture of its editor. main() parses the options and
 * hands them to the function for that action, which loads its own instance and returns the exit
 * code. Errors travel as a juce::String that the callee fills and fail() prints. A render settles
 * the channel layout first, then state, settings and timed changes, and prepares the plug-in after
 * that. Audio then runs block by block from InputPieces through processBlock to OutputPieces, and
 * the targets are committed when all of it has been written.
 */
#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/StateFile.h"
#include "tools/render/Vst3FactoryInfo.h"
#include "tools/render/WavIo.h"
#include "plugin/HostLimits.h"

#if KFUZZ_HAS_SCREENSHOT
 #include "tools/render/Screenshot.h"
#endif

#include <algorithm>
#include <csignal>
#include <ctime>
#include <iostream>
#include <unistd.h>

namespace
{
    // Returns 1, the exit code of a failed action, so that a caller can print and leave in one
    // statement. A bad command line exits with 2 instead, from main().
    int fail (const juce::String& message)
    {
        std::cerr << "kfuzz-render: " << message << std::endl;
        return 1;
    }

    // Processor time of the whole process, not wall time, so waiting on a disk hardly counts. The
    // starting point is arbitrary: use differences of two calls.
    double cpuSeconds()
    {
        return (double) std::clock() / CLOCKS_PER_SEC;
    }

    // The carriage return redraws the same line each time. A fraction of 0.5 gives 20 hashes, 20
    // dashes and "50%"; the clamp keeps both string lengths from going negative.
    void showProgress (double fraction)
    {
        constexpr int width = 40;
        const auto filled = juce::jlimit (0, width, (int) (fraction * width));
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-')
                  << "] " << juce::roundToInt (fraction * 100.0) << "%" << std::flush;
    }

    // The order sets the precedence: the state file comes first, then the quality, then the single
    // settings, so what is given on the command line overrides what the file holds. On false, the
    // steps already done stay applied to the instance.
    bool applyStateAndSettings (juce::AudioPluginInstance& plugin, const RenderOptions& options, juce::String& error)
    {
        if (options.stateIn != juce::File())
        {
            juce::MemoryBlock contents, blob;

            if (! StateFile::read (options.stateIn, contents, error))
                return false;

            if (! PluginState::fromFile (plugin, contents, blob, error)
                || ! StateFile::restore (plugin, blob, error))
            {
                // Failures in unpacking or restoring the state get the file's name put in front
                // here; the message from read() is passed on as it came.
                error = options.stateIn.getFileName() + ": " + error;
                return false;
            }
        }

        // The quality is a property of the plug-in's state, not a parameter.
        if (options.quality.isNotEmpty())
        {
            // Taken from the plug-in after the state file has been restored, so the one attribute
            // is changed and the rest of that state goes back as it was.
            auto blob = PluginState::pluginBlob (plugin);
            auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

            // Null when the blob is not in the binary XML form that copyXmlToBinary writes.
            if (xml == nullptr)
            {
                error = "the plug-in's state has no quality to set";
                return false;
            }

            xml->setAttribute ("quality", options.quality);
            blob.reset();
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);
            PluginState::setPluginBlob (plugin, blob);
        }

        // All texts are read before one value is set, so a setting that cannot be read returns
        // before setRealValues changes anything.
        std::vector<std::pair<juce::String, double>> values;

        for (auto& [id, text] : options.settings)
        {
            double real = 0.0;

            if (! PluginHost::readValue (plugin, id, text, real, error))
                return false;

            values.emplace_back (id, real);
        }

        return PluginHost::setRealValues (plugin, values, error);
    }

    juce::String yesNo (bool b) { return b ? "yes" : "no"; }

    // Asks about one input and one output bus with the given channel counts (1 is mono, 2 is
    // stereo). This is a question only: the instance's current layout stays as it is.
    bool accepts (juce::AudioPluginInstance& plugin, int inputs, int outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        return plugin.checkBusesLayoutSupported (layout);
    }

    // Results go to stdout and errors to stderr. The general lines are printed before the VST3
    // factory is read, so a failure there still leaves them in the output along with exit code 1.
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
            // Read from the plug-in file itself, not from the loaded instance, since the factory
            // describes every class in the module and not just the one in use.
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

        std::cout << "latency: " << PluginHost::prepareAndReadLatency (plugin, 44100.0, 512) << "\n"
                  << "sample rates: " << HostLimits::minimumSampleRate << " to " << HostLimits::maximumSampleRate
                  << " Hz; at any other rate the audio passes through unchanged, auto gain and all\n";
        // Pairs with the prepare inside prepareAndReadLatency; the layout questions below need no
        // prepared plug-in.
        plugin.releaseResources();

        // An LV2's audio ports are fixed when it is built; JUCE's wrapper
        // declares the default stereo layout only.
        const auto monoNote = ! accepts (plugin, 1, 1) && accepts (plugin, 2, 2)
                            ? juce::String (" (the ports are stereo only; a mono file is rendered through both)") : juce::String();
        std::cout << "mono->mono: " << yesNo (accepts (plugin, 1, 1)) << monoNote << "\n"
                  << "stereo->stereo: " << yesNo (accepts (plugin, 2, 2)) << "\n"
                  << "mono->stereo: " << yesNo (accepts (plugin, 1, 2)) << "\n"
                  << "stereo->mono: " << yesNo (accepts (plugin, 2, 1)) << std::endl;
        return 0;
    }

    // One parameter per row, separated by tabs: row number, id, name, default as a real value,
    // default as text, unit, lowest and highest value.
    int listParameters (const RenderOptions& options)
    {
        juce::String error;
        auto loaded = PluginHost::load (options.plugin, 44100.0, 512, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;
        // Read straight after loading, before anything has been changed, so the current values
        // serve as the defaults.
        const auto defaults = PluginHost::realValues (plugin);
        // Counts printed rows, not places in the host's list, so the numbers have no gaps. If the
        // host's first parameter is skipped, its second one is row 0.
        int line = 0;

        // In the host's order. JUCE's LV2 host sorts them by URI and adds its
        // own bypass (lv2:enabled), which stands in for the plug-in's bypass
        // and is listed at that parameter's place.
        for (auto* hosted : plugin.getParameters())
        {
            if (PluginState::isLv2 (plugin) && hosted == plugin.getBypassParameter())
                continue;

            const auto id = PluginHost::stringIdOf (plugin, *hosted);
            auto* found = PluginHost::findParameter (plugin, id);

            if (found == nullptr)
                continue;

            auto& parameter = *found;
            PluginHost::Forms forms;
            PluginHost::describe (plugin, id, forms);

            // The smaller end is printed first even for a parameter whose low form is the larger
            // number.
            std::cout << line++ << "\t" << id << "\t" << parameter.getName (128) << "\t"
                      << defaults[id].getDoubleValue() << "\t" << parameter.getText (parameter.getDefaultValue(), 128) << "\t"
                      << parameter.getLabel() << "\t" << juce::jmin (forms.low, forms.high) << "\t"
                      << juce::jmax (forms.low, forms.high) << "\n";
        }

        std::cout << std::flush;
        return 0;
    }

    // A change of --at, resolved against the loaded plug-in.
    struct TimedChange
    {
        // Counted in input frames from the start of the file, without the latency.
        juce::int64 sample = 0;
        // Belongs to the plug-in, so a list of changes must not outlive the instance.
        juce::AudioProcessorParameter* parameter = nullptr;
        // The 0 to 1 form that setValueNotifyingHost takes.
        float normalised = 0.0f;
    };

    // Runs before the render starts, so a bad --at costs no processing time. At 44100 Hz a change
    // at 1.5 s lands on sample 66150; an input of exactly 66150 frames refuses it, because its
    // last frame is 66149.
    bool resolveAutomation (juce::AudioPluginInstance& plugin, const RenderOptions& options, double sampleRate,
                            juce::int64 numSamples, std::vector<TimedChange>& changes, juce::String& error)
    {
        for (auto& change : options.automation)
        {
            double real = 0.0;

            if (! PluginHost::readValue (plugin, change.id, change.value, real, error))
            {
                error = "--at " + juce::String (change.seconds) + ": " + error;
                return false;
            }

            const auto sample = (juce::int64) std::llround (change.seconds * sampleRate);

            if (sample >= numSamples)
            {
                error = "--at " + juce::String (change.seconds) + " is not inside the input ("
                      + juce::String ((double) numSamples / sampleRate, 3) + " s long)";
                return false;
            }

            // The conversion is done here, which leaves the block loop with nothing to look up and
            // nothing that can fail.
            changes.push_back ({ sample, PluginHost::findParameter (plugin, change.id),
                                 PluginHost::normalisedFor (plugin, change.id, real) });
        }

        // Same time: command-line order.
        std::stable_sort (changes.begin(), changes.end(),
                          [] (const TimedChange& a, const TimedChange& b) { return a.sample < b.sample; });
        return true;
    }

    // Frames moved between the files and the render at a time: a whole number
    // of blocks, so a block never straddles two pieces of the input.
    int framesPerPiece (int blockSize)
    {
        // A block size of 512 gives 128 blocks, 65536 frames; 1000 gives 65 blocks, 65000 frames;
        // 100000 is larger than a piece and gives one block. The block size must be above zero, as
        // it is the divisor.
        constexpr int piece = 65536;
        return blockSize * juce::jmax (1, piece / blockSize);
    }

    // The input file read a piece at a time as the blocks reach it.
    class InputPieces
    {
    public:
        // Keeps a reference, so the reader must outlive this object. The piece has the file's
        // channel count, which can be lower than that of the blocks it fills.
        InputPieces (WavReader& r, int frames) : reader (r), piece (r.getNumChannels(), frames) {}

        // The input from `start`, a multiple of the block size, on every
        // channel of `block`: a mono file goes to all of them. Frames past the
        // end of the input are left as they are.
        bool copyTo (juce::AudioBuffer<float>& block, juce::int64 start, juce::String& error)
        {
            // Blocks that lie wholly in the latency run-out get nothing; render() has cleared
            // them, so the plug-in hears silence.
            if (start >= reader.getNumFrames())
                return true;

            // The reader moves forward only as pieces are read, so calls must come in rising order
            // without gaps, from zero. Otherwise pieceStart would not match the frames just read.
            if (start >= pieceEnd)
            {
                const auto before = cpuSeconds();
                const auto count = (int) juce::jmin ((juce::int64) piece.getNumSamples(), reader.getFramesLeft());

                if (! reader.readNext (piece, count, error))
                    return false;

                pieceStart = start;
                pieceEnd = start + count;
                fileCpu += cpuSeconds() - before;
            }

            // Cuts the block that spans the end of the input. With 70000 frames and blocks of 512,
            // the pieces hold 65536 and 4464 frames, and the block at 69632 gets its first 368
            // from the file.
            const auto length = (int) juce::jmin ((juce::int64) block.getNumSamples(), pieceEnd - start);

            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, piece, juce::jmin (c, piece.getNumChannels() - 1), (int) (start - pieceStart), length);

            return true;
        }

        // CPU time spent reading, which render() takes off its own measurement.
        double fileCpu = 0.0;

    private:
        WavReader& reader;
        juce::AudioBuffer<float> piece;
        // The input range held in `piece`, end not included. Both start at zero, so the first call
        // reads a piece.
        juce::int64 pieceStart = 0, pieceEnd = 0;
    };

    // The output gathered into pieces and handed to the file a piece at a time.
    class OutputPieces
    {
    public:
        OutputPieces (WavIo::FloatWriter& w, int channels, int frames) : writer (w), piece (channels, frames) {}

        // Takes `count` frames of the block from `offset` on and splits them where the piece fills
        // up. With 65400 of 65536 frames filled, a block of 512 puts in 136, writes the piece, and
        // starts the next one with the other 376.
        bool append (const juce::AudioBuffer<float>& block, int offset, int count, juce::String& error)
        {
            while (count > 0)
            {
                const auto n = juce::jmin (count, piece.getNumSamples() - fill);

                // The piece's channel count rules, so when a mono file runs through stereo ports
                // the block's second channel is left out. The block must have at least as many
                // channels as the piece.
                for (int c = 0; c < piece.getNumChannels(); ++c)
                    piece.copyFrom (c, fill, block, c, offset, n);

                fill += n;
                offset += n;
                count -= n;

                if (fill == piece.getNumSamples() && ! flush (error))
                    return false;
            }

            return true;
        }

        // append() calls this for full pieces only. The caller must call it once more after the
        // last block, or the frames still waiting in the piece would be missing from the file.
        bool flush (juce::String& error)
        {
            const auto before = cpuSeconds();
            const auto ok = writer.write (piece, 0, fill, error);
            fill = 0;
            fileCpu += cpuSeconds() - before;
            return ok;
        }

        double fileCpu = 0.0;

    private:
        WavIo::FloatWriter& writer;
        juce::AudioBuffer<float> piece;
        // Frames waiting in the piece; always below its size between calls, since a full piece is
        // flushed at once.
        int fill = 0;
    };

    // The input is opened first because its sample rate and channel count decide how the plug-in
    // is loaded and laid out. An early return needs no tidying here: the destructor of an
    // OutputFile removes its temporary file.
    int render (const RenderOptions& options)
    {
        juce::String error;
        WavReader input;

        if (! WavIo::open (options.input, input, error))
            return fail (error);

        const auto numChannels = input.getNumChannels();
        const auto numSamples = input.getNumFrames();
        const auto sampleRate = input.getSampleRate();
        auto loaded = PluginHost::load (options.plugin, sampleRate, options.blockSize, error);

        if (loaded.instance == nullptr)
            return fail (error);

        auto& plugin = *loaded.instance;

        // A plug-in with stereo ports only (an LV2) gets a mono file on both
        // inputs; the left output is the result.
        auto processChannels = numChannels;

        // The file's own channel count is tried first, and stereo only when mono is refused.
        // numChannels keeps the file's count for the output, while processChannels sizes the
        // block.
        if (! PluginHost::setChannelLayout (plugin, numChannels))
        {
            if (numChannels == 1 && PluginHost::setChannelLayout (plugin, 2))
                processChannels = 2;
            else
                return fail ("the plug-in does not accept " + juce::String (numChannels) + " channels");
        }

        if (! applyStateAndSettings (plugin, options, error))
            return fail (error);

        std::vector<TimedChange> changes;

        if (! resolveAutomation (plugin, options, sampleRate, numSamples, changes, error))
            return fail (error);

        // Set ahead of the prepare, so the plug-in can already take the offline mode into account
        // there.
        plugin.setNonRealtime (true);
        // Read after state and settings are in, since a plug-in's latency can depend on them. This
        // one value holds for the whole render.
        const auto reportedLatency = PluginHost::prepareAndReadLatency (plugin, sampleRate, options.blockSize);

        // Every target is checked, and its temporary file made, before the render.
        WavIo::FloatWriter output;
        OutputFile stateOutput;

        if (! output.open (options.output, numChannels, sampleRate, error)
            || (options.stateOut != juce::File() && ! stateOutput.open (options.stateOut, error)))
            return fail (error);

        // A host's offline bounce runs the latency on past the end and drops it
        // from the start, so output sample i belongs to input sample i.
        const juce::int64 latency = options.compensate ? juce::jmax (0, reportedLatency) : 0;
        // With 1000 frames, a latency of 100 and blocks of 512, the total is 1100 and the blocks
        // are 512, 512 and 76 long. The first keeps 412 frames, having dropped 100, and the others
        // keep all theirs: 412 + 512 + 76 = 1000.
        const auto total = numSamples + latency;
        InputPieces inputPieces (input, framesPerPiece (options.blockSize));
        OutputPieces outputPieces (output, numChannels, framesPerPiece (options.blockSize));
        juce::AudioBuffer<float> block (processChannels, options.blockSize);
        juce::MidiBuffer midi;
        // The bar is drawn on a terminal only, so a redirected stderr gets no carriage returns.
        const bool interactive = isatty (STDERR_FILENO) != 0;
        const auto cpuStart = cpuSeconds();
        // The first change not yet sent. It only moves forward, which relies on the list being
        // sorted by time. With blocks of 512, a change at sample 700 is set before the block from
        // 512 to 1023 is processed, 188 samples ahead of its time.
        size_t nextChange = 0;

        for (juce::int64 start = 0; start < total; start += options.blockSize)
        {
            const auto length = (int) juce::jmin ((juce::int64) options.blockSize, total - start);
            // The last argument keeps the memory already allocated when the final block is
            // shorter.
            block.setSize (processChannels, length, false, false, true);
            // The block still holds the previous output, as the plug-in works in place, and copyTo
            // leaves frames past the input's end alone. Without this, old output would be fed back
            // in during the run-out.
            block.clear();

            if (! inputPieces.copyTo (block, start, error))
                return fail (error);

            // As a host's automation: the change goes with the block that holds its time.
            for (; nextChange < changes.size() && changes[nextChange].sample < start + length; ++nextChange)
                changes[nextChange].parameter->setValueNotifyingHost (changes[nextChange].normalised);

            plugin.processBlock (block, midi);

            // The block's samples land at stream positions start..start+length.
            const auto firstKept = juce::jmax (start, latency);
            // Clips the block to the part of the stream that is kept. While the block ends at or
            // before the latency, the range is empty and nothing is appended.
            const auto lastKept = juce::jmin (start + length, latency + numSamples);

            if (firstKept < lastKept
                && ! outputPieces.append (block, (int) (firstKept - start), (int) (lastKept - firstKept), error))
                return fail (error);

            if (interactive)
                showProgress ((double) (start + length) / (double) juce::jmax ((juce::int64) 1, total));
        }

        // Reading and writing the files is not the render's cost.
        const auto cpu = cpuSeconds() - cpuStart - inputPieces.fileCpu - outputPieces.fileCpu;
        plugin.releaseResources();

        if (interactive)
            std::cerr << std::endl;

        // The last partial piece goes out and the audio file is finished before either target is
        // committed, so a failure here replaces neither.
        if (! outputPieces.flush (error) || ! output.finish (error))
            return fail (error);

        // The state goes first: when it cannot be written, no new audio
        // file is left behind either.
        if (options.stateOut != juce::File())
        {
            // Taken after the last block, so it includes what the timed changes did.
            const auto blob = PluginState::pluginBlob (plugin);

            if (! stateOutput.stream().write (blob.getData(), blob.getSize()))
                return fail (stateOutput.cannotWrite (stateOutput.failureReason()));

            if (! stateOutput.commit (error))
                return fail (error);
        }

        if (! output.commit (error))
            return fail (error);

        // Length of the input without the latency. 10 s of audio in 0.5 CPU s is a realtime factor
        // of 20.0; a measured time of zero prints "inf" instead of being divided by.
        const auto seconds = (double) numSamples / sampleRate;
        std::cerr << juce::String (seconds, 3) << " s of audio in " << juce::String (cpu, 3) << " CPU s, realtime factor "
                  << (cpu > 0.0 ? juce::String (seconds / cpu, 1) : juce::String ("inf")) << std::endl;
        return 0;
    }

    // State and settings are applied before the editor opens, so the picture shows them. No audio
    // is involved; the rate and block size are fixed values to prepare with.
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

        // The target is checked, as --out's is, before the editor opens.
        OutputFile png;

        if (! png.open (options.screenshot, error))
            return fail (error);

        plugin.prepareToPlay (44100.0, 512);
        // The result is kept so that the resources are released after a failure too.
        const bool ok = writeEditorScreenshot (plugin, png, options.scale,
                                               options.openInputEq, options.openOutputEq, error);
        plugin.releaseResources();
        return ok ? 0 : fail (error);
       #else
        juce::ignoreUnused (options);
        return fail ("this build has no screenshot support");
       #endif
    }
}

// Exit codes are 0 for success, 1 for a failed action and 2 for a command line that cannot be
// parsed. The signal handling is set up first, before any temporary file can exist.
int main (int argc, char** argv)
{
    // Past a file size limit a write then fails and is reported, and the
    // temporary file is removed, instead of the process being killed.
    std::signal (SIGXFSZ, SIG_IGN);
    OutputFile::removeTemporariesOnSignals();

    // Must be alive for as long as any plug-in or editor is; declared here, it is destroyed after
    // everything the actions create.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;
    juce::String error;

    if (! options.parse (args, juce::File (KFUZZ_DEFAULT_PLUGIN), error))
    {
        // With an error the usage text goes to stderr; when asked for as help it goes to stdout.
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

    // Reached only if the action holds none of the listed values. The switch has no default, so a
    // compiler can warn when a new action is not handled.
    return 1;
}
