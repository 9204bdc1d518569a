#include "tools/render/WavIo.h"
#include "tools/render/WavReader.h"

namespace WavIo
{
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
