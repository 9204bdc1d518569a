#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// WAV in (see WavReader) and
// 32-bit float WAV out, written beside the target and renamed into place so a
// failed write never leaves a file that looks finished.
namespace WavIo
{
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    bool read (const juce::File& file, Audio& audio, juce::String& errorMessage);
    bool writeFloat (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                     juce::String& errorMessage);

    // Writes bytes through a temporary file and a rename.
    bool writeAtomically (const juce::File& file, const void* data, size_t size, juce::String& errorMessage);
}
