#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The 4x oversampler around the fuzz models is a PolyphaseOversampler: two
// half-band polyphase IIR stages at maximum quality, with the fractional
// latency they have. This is JUCE's scalar form of the very same filters,
// kept as the reference it is measured against.
std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceFuzzOversampler (int numChannels, int maxSubBlockSize);

// The latency reported to the host and used as the dry delay: rounded to the
// nearest whole sample, halves away from zero.
int roundedLatencySamples (float latencyInSamples) noexcept;
