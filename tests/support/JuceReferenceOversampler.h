#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The 4x oversampler around the fuzz models is a PolyphaseOversampler: two
// half-band polyphase IIR stages at maximum quality, with the fractional
// latency they have. This is JUCE's scalar form of the very same filters,
// kept for the tests and the benchmark as the reference it is measured
// against.
inline std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceFuzzOversampler (int numChannels, int maxSubBlockSize)
{
    constexpr size_t twoTimesStages = 2;   // 2 x 2 = 4 times the host rate
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, twoTimesStages,
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
        true,    // maximum quality
        false);  // no integer latency: the dry path rounds instead

    // Also clears the filter states.
    oversampler->initProcessing ((size_t) maxSubBlockSize);
    return oversampler;
}
