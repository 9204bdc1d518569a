#pragma once

#include "tools/render/OutputFile.h"
#include "tools/render/WavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

// WAV in (see WavReader) and 32-bit float WAV out, written through an
// OutputFile so a failed write never leaves a file that looks finished.
namespace WavIo
{
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    bool read (const juce::File& file, Audio& audio, juce::String& errorMessage);

    // Opens a file for reading a piece at a time.
    bool open (const juce::File& file, WavReader& reader, juce::String& errorMessage);

    bool writeFloat (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                     juce::String& errorMessage);

    // A 32-bit float WAV written a block at a time into an OutputFile.
    // finish() completes the file and commit() puts it at the target; until
    // then the target is untouched, and a writer that is dropped removes its
    // temporary file.
    class FloatWriter
    {
    public:
        FloatWriter() = default;
        ~FloatWriter();

        bool open (const juce::File& target, int numChannels, double sampleRate, juce::String& errorMessage);
        bool write (const juce::AudioBuffer<float>& samples, int start, int count, juce::String& errorMessage);
        bool finish (juce::String& errorMessage);
        bool commit (juce::String& errorMessage);

    private:
        class CheckedStream;

        // What the checked stream saw: kept here, since the writer deletes
        // the stream before the file is finished.
        struct Progress
        {
            bool failed = false;
            juce::String reason;
            juce::int64 end = 0;
        };

        OutputFile output;
        Progress progress;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        bool finished = false;

        bool fail (juce::String& errorMessage);

        JUCE_DECLARE_NON_COPYABLE (FloatWriter)
    };
}
