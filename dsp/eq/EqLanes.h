#pragma once

#include "dsp/simd/SimdTarget.h"

struct EqBiquad;

// The settled three-band cascade of one or two channels over a block, for
// one target. filters[band][channel] are the low, mid and high bands; each
// channel runs through them in place and is then scaled by the level gain,
// with every state and history left as EqBiquad::processSettled leaves it.
//
// The reference target runs the bands one after another over the block.
// The fast targets run every band of every channel in the lanes of one
// register (two with SSE2), each band a sample behind the one before it, so
// one step advances all of them: the same float operations per lane.
struct EqLaneKernels
{
    void (*equalise) (EqBiquad (&filters)[3][2], float* const* channels, int numChannels, int numSamples,
                      float levelGain) noexcept;
};

const EqLaneKernels& eqLaneKernelsFor (SimdTarget target) noexcept;
