#include "dsp/oversampling/FuzzOversampler.h"

#include <cmath>

std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceFuzzOversampler (int numChannels, int maxSubBlockSize)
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

int roundedLatencySamples (float latencyInSamples) noexcept
{
    return (int) std::lround (latencyInSamples);
}
