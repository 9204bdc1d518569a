#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Reads a WAV file by walking its chunks against the bytes the file really
// holds, so a header that promises more than is there is refused instead of
// being padded with silence. Integer PCM of 8 to 32 bits, 32- and 64-bit float,
// plain or WAVE_FORMAT_EXTENSIBLE, mono or stereo.
namespace WavReader
{
    // False and one line naming the problem when the file cannot be rendered.
    bool read (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate,
               juce::String& errorMessage);
}
