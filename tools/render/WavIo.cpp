#include "tools/render/WavIo.h"

namespace WavIo
{
bool read (const juce::File& file, Audio& audio, juce::String& errorMessage)
{
    if (! file.existsAsFile())
    {
        errorMessage = "input file not found: " + file.getFullPathName();
        return false;
    }

    auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        errorMessage = "cannot read the input file: " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
    {
        errorMessage = "not a WAV file: " + file.getFullPathName();
        return false;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        errorMessage = "only mono and stereo WAV files can be rendered: " + file.getFullPathName()
                     + " has " + juce::String (reader->numChannels) + " channels";
        return false;
    }

    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->sampleRate <= 0.0)
    {
        errorMessage = "unsupported WAV file: " + file.getFullPathName();
        return false;
    }

    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        errorMessage = "the WAV file is damaged: " + file.getFullPathName();
        return false;
    }

    return true;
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

bool writeFloat (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 juce::String& errorMessage)
{
    const auto temporary = temporaryBeside (file);
    bool written = false;

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);

        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));

            if (writer != nullptr)
            {
                stream.release();
                written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
                writer.reset();
            }
        }
    }

    if (! written)
    {
        temporary.deleteFile();
        errorMessage = "cannot write " + file.getFullPathName();
        return false;
    }

    return moveIntoPlace (temporary, file, errorMessage);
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
