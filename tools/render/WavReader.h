#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Reads a WAV (or RF64) file by walking its chunks against the bytes the file really
// holds, so a header that promises more than is there is refused instead of
// being padded with silence. Integer PCM of 8 to 32 bits, 32- and 64-bit float,
// plain or WAVE_FORMAT_EXTENSIBLE, mono or stereo.
//
// open() checks the whole header and leaves the file positioned at the audio,
// which readNext() then decodes a piece at a time, so a long file never has to
// fit in memory.
class WavReader
{
public:
    // False and one line naming the problem when the file cannot be rendered.
    bool open (const juce::File& file, juce::String& errorMessage);

    int getNumChannels() const noexcept      { return format.channels; }
    double getSampleRate() const noexcept    { return format.rate; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }
    juce::int64 getFramesLeft() const noexcept { return numFrames - framesRead; }

    // Decodes the next `count` frames (at most getFramesLeft()) into the start
    // of `destination`, which has getNumChannels() channels of room for them.
    bool readNext (juce::AudioBuffer<float>& destination, int count, juce::String& errorMessage);

    // The whole file at once.
    static bool read (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate,
                      juce::String& errorMessage);

    // What the format chunk says, as decoding needs it.
    struct Format
    {
        int tag = 0, channels = 0, bits = 0, blockAlign = 0;
        double rate = 0.0;
    };

private:
    juce::File file;
    std::unique_ptr<juce::FileInputStream> in;
    Format format;
    juce::int64 numFrames = 0, framesRead = 0;
    juce::HeapBlock<char> piece;
};
