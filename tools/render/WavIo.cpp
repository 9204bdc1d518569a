#include "tools/render/WavIo.h"

namespace WavIo
{
bool open (const juce::File& file, WavReader& reader, juce::String& errorMessage)
{
    if (! file.existsAsFile())
    {
        errorMessage = "input file not found: " + file.getFullPathName();
        return false;
    }

    return reader.open (file, errorMessage);
}

bool read (const juce::File& file, Audio& audio, juce::String& errorMessage)
{
    if (! file.existsAsFile())
    {
        errorMessage = "input file not found: " + file.getFullPathName();
        return false;
    }

    return WavReader::read (file, audio.samples, audio.sampleRate, errorMessage);
}

// Stands between JUCE's WAV writer and the file: the writer ignores the result
// of its header writes, so every failure is remembered here, and the furthest
// byte written tells how long the finished file must be.
class FloatWriter::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (OutputFile& o, Progress& p) : output (o), file (o.stream()), progress (p) {}

    void flush() override {}

    bool setPosition (juce::int64 position) override
    {
        return note (file.setPosition (position));
    }

    juce::int64 getPosition() override { return file.getPosition(); }

    bool write (const void* data, size_t size) override
    {
        const auto ok = note (file.write (data, size));
        progress.end = juce::jmax (progress.end, file.getPosition());
        return ok;
    }

private:
    OutputFile& output;
    juce::OutputStream& file;
    Progress& progress;   // outlives this stream, which the writer deletes

    bool note (bool ok)
    {
        if (! ok && ! progress.failed)
            progress.reason = output.failureReason();

        progress.failed = progress.failed || ! ok;
        return ok;
    }
};

FloatWriter::~FloatWriter()
{
    writer.reset();
}

bool FloatWriter::open (const juce::File& targetFile, int numChannels, double sampleRate, juce::String& errorMessage)
{
    jassert (writer == nullptr);
    progress = {};
    finished = false;

    if (! output.open (targetFile, errorMessage))
        return false;

    auto stream = std::make_unique<CheckedStream> (output, progress);
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return fail (errorMessage);

    stream.release();   // the writer owns it now
    return ! progress.failed || fail (errorMessage);
}

bool FloatWriter::write (const juce::AudioBuffer<float>& samples, int start, int count, juce::String& errorMessage)
{
    jassert (writer != nullptr);

    if (count > 0 && ! writer->writeFromAudioSampleBuffer (samples, start, count))
        return fail (errorMessage);

    return true;
}

// Lets the writer put its final header in, then closes the temporary file.
// True when every byte reached it.
bool FloatWriter::finish (juce::String& errorMessage)
{
    jassert (writer != nullptr && ! finished);
    const auto end = progress.end;
    writer.reset();   // rewrites the header at the start, and deletes the checked stream

    if (progress.failed)
        return fail (errorMessage);

    // The writer leaves the stream after the header; closing measures from the end.
    if (! output.stream().setPosition (end))
    {
        progress.reason = output.failureReason();
        return fail (errorMessage);
    }

    finished = output.close (errorMessage);

    if (! finished)
        output.discard();

    return finished;
}

bool FloatWriter::commit (juce::String& errorMessage)
{
    if (! finished && ! finish (errorMessage))
        return false;

    return output.commit (errorMessage);
}

bool FloatWriter::fail (juce::String& errorMessage)
{
    writer.reset();
    errorMessage = output.cannotWrite (progress.reason.isNotEmpty() ? progress.reason : juce::String ("the write failed"));
    output.discard();
    return false;
}

bool writeFloat (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 juce::String& errorMessage)
{
    FloatWriter writer;
    return writer.open (file, samples.getNumChannels(), sampleRate, errorMessage)
        && writer.write (samples, 0, samples.getNumSamples(), errorMessage)
        && writer.commit (errorMessage);
}

}
