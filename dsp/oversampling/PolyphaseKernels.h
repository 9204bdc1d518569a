#pragma once

#include "dsp/simd/SimdTarget.h"

#include <cstdint>

// One half-band allpass filter of a 2x stage (its up or its down side), laid
// out four lanes wide: channel 0's direct and delayed branch, then channel
// 1's. Section j of every lane runs on the same register; the delayed branch
// may have one section fewer, and its lanes then pass the last one through.
struct HalfBandLanes
{
    static constexpr int lanes = 4;
    static constexpr int maxSections = 8;

    int sections = 0;   // of the direct branch, the longer one
    alignas (16) float alpha[maxSections][lanes] {};
    alignas (16) float state[maxSections][lanes] {};
    // All bits set where the lane has a last section of its own.
    alignas (16) std::int32_t lastSectionLanes[lanes] {};
    // The down side's delayed-branch output of the previous sample, one per
    // channel, in lanes 0 and 2 (the up side leaves it 0).
    alignas (16) float delayed[lanes] {};
};

// Both 2x stages in one pass per host sample. in1/out1 are null for one
// channel; the lanes of channel 1 then stay as they were given (zeros).
struct PolyphaseKernels
{
    // numSamples host samples per channel in, 4 x numSamples out.
    void (*up) (HalfBandLanes& first, HalfBandLanes& second, const float* in0, const float* in1,
                float* out0, float* out1, int numSamples) noexcept;
    // 4 x numSamples oversampled samples per channel in, numSamples out.
    void (*down) (HalfBandLanes& second, HalfBandLanes& first, const float* in0, const float* in1,
                  float* out0, float* out1, int numSamples) noexcept;
};

// The reference entry is plain scalar code, channel after channel and branch
// after branch, in the order of juce::dsp::Oversampling's IIR stages.
const PolyphaseKernels& polyphaseKernelsFor (SimdTarget target) noexcept;
