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

namespace
{
    juce::File temporaryBeside (const juce::File& file)
    {
        return file.getSiblingFile ("." + file.getFileName() + ".part-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    }

    bool moveIntoPlace (const juce::File& temporary, const juce::File& file, juce::String& errorMessage)
    {
        if (temporary.moveFileTo (file))
            return true;

        temporary.deleteFile();
        errorMessage = "cannot write " + file.getFullPathName();
        return false;
    }
}

// Stands between JUCE's WAV writer and the file: the writer ignores the result
// of its header writes, so every failure is remembered here, and the furthest
// byte written tells how long the finished file must be.
class FloatWriter::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (juce::FileOutputStream& f, Progress& p) : file (f), progress (p) {}

    // FileOutputStream::flush() waits for the disk; a render only needs the
    // bytes handed over, which closing the file does.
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
    juce::FileOutputStream& file;
    Progress& progress;   // outlives this stream, which the writer deletes

    bool note (bool ok)
    {
        progress.failed = progress.failed || ! ok;
        return ok;
    }
};

FloatWriter::~FloatWriter()
{
    if (file != nullptr)
    {
        finishFile();
        temporary.deleteFile();
    }
}

bool FloatWriter::open (const juce::File& targetFile, int numChannels, double sampleRate, juce::String& errorMessage)
{
    jassert (file == nullptr);
    target = targetFile;
    temporary = temporaryBeside (target);
    file = std::make_unique<juce::FileOutputStream> (temporary);

    if (! file->openedOk())
        return fail (errorMessage);

    progress = {};
    auto stream = std::make_unique<CheckedStream> (*file, progress);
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

bool FloatWriter::commit (juce::String& errorMessage)
{
    jassert (writer != nullptr);

    if (! finishFile())
        return fail (errorMessage);

    return moveIntoPlace (temporary, target, errorMessage);
}

// Lets the writer put its final header in, then closes the file. True when
// every byte reached it.
bool FloatWriter::finishFile()
{
    bool ok = false;

    if (writer != nullptr)
    {
        const auto end = progress.end;
        writer.reset();   // rewrites the header at the start, and deletes the checked stream

        // Moving back to the end hands the buffered header to the file while
        // it can still report a failure.
        ok = ! progress.failed && file->setPosition (end) && file->getStatus().wasOk();
        file.reset();
        ok = ok && temporary.getSize() == end;
    }

    file.reset();
    return ok;
}

bool FloatWriter::fail (juce::String& errorMessage)
{
    finishFile();
    temporary.deleteFile();
    errorMessage = "cannot write " + target.getFullPathName();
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

bool writeAtomically (const juce::File& file, const void* data, size_t size, juce::String& errorMessage)
{
    const auto temporary = temporaryBeside (file);
    bool written = false;

    {
        juce::FileOutputStream stream (temporary);
        written = stream.openedOk() && stream.write (data, size);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    if (! written)
    {
        temporary.deleteFile();
        errorMessage = "cannot write " + file.getFullPathName();
        return false;
    }

    return moveIntoPlace (temporary, file, errorMessage);
}
}
