#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The 4x oversampler around the fuzz models: two half-band polyphase IIR
// stages at maximum quality, with the fractional latency they have.
std::unique_ptr<juce::dsp::Oversampling<float>> makeFuzzOversampler (int numChannels, int maxSubBlockSize);

// The latency reported to the host and used as the dry delay: rounded to the
// nearest whole sample, halves away from zero.
int roundedLatencySamples (const juce::dsp::Oversampling<float>& oversampler) noexcept;
