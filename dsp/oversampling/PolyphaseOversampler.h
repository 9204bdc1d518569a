#pragma once

#include "dsp/oversampling/PolyphaseKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

// 4x oversampling by two half-band polyphase allpass stages at maximum
// quality, with the fractional latency they have. It computes what
// juce::dsp::Oversampling<float> (two filterHalfBandPolyphaseIIR stages,
// maximum quality, no integer latency; this build turns off JUCE's snap of
// filter states to zero) computes, sample for sample, with the channels and
// branches of each stage side by side in one register.
class PolyphaseOversampler
{
public:
    static constexpr int factor = 4;
    static constexpr int maxChannels = 2;

    // Allocates for numChannels (1 or 2) and sub-blocks of up to
    // maxSubBlockSize host samples, and starts from silence.
    void prepare (int numChannels, int maxSubBlockSize, SimdTarget target);
    bool isPrepared() const noexcept { return maxSamples > 0; }

    // Back to silence; keeps the allocation.
    void reset() noexcept;

    // In host samples: each stage's phase delay near DC, as JUCE sums them.
    float getLatencyInSamples() const noexcept { return latency; }

    // The latency reported to the host and used as the dry delay: rounded
    // to the nearest whole sample, halves away from zero.
    int getRoundedLatencySamples() const noexcept { return (int) std::lround (latency); }

    // numSamples host samples of the first numChannels channels in, the
    // 4 x numSamples oversampled samples out (owned here, valid until the
    // next call); an empty block before the first prepare. A channel not
    // given keeps its filter state.
    juce::dsp::AudioBlock<float> processSamplesUp (const float* const* input, int numChannels,
                                                   int numSamples) noexcept;

    // The oversampled block, as processed in place, back to the host rate;
    // leaves output untouched before the first prepare.
    void processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept;

private:
    // Up, then down, of the first and of the second stage.
    enum { firstUp, secondUp, firstDown, secondDown, numFilters };

    std::array<HalfBandLanes, numFilters> filters {};
    const PolyphaseKernels* kernels = nullptr;
    std::vector<float> oversampled;
    std::array<float*, maxChannels> channels {};
    int preparedChannels = 0;
    int maxSamples = 0;
    float latency = 0.0f;
};
