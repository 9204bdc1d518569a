#pragma once

#include "dsp/simd/SimdTarget.h"

struct FuzzModel;

// At most maxChunk oversampled samples of one or two channels, each run in
// place through its model. All models share the mode and coefficients.
struct FuzzChunk
{
    static constexpr int maxChunk = 256;

    FuzzModel* models[2] {};
    float* channels[2] {};
    int numChannels = 0;
    const float* driveGain = nullptr;   // per sample, linear
    const float* driveRoot = nullptr;   // per sample, its square root
    int numSamples = 0;
};

// The fuzz models' per-sample work for one target. The reference target is
// FuzzModel::processSample with the maths library; the fast targets compute
// the same steps with the vector curves, the chunk cut into short steps run
// as a pipeline: the serial filters of neighbouring steps in one loop with the
// channels in lanes, the curves over a whole step at the full register width.
// Tube's level envelope feeds back through its second curve, so that curve
// stays in the per-sample loop.
struct FuzzKernels
{
    void (*process) (const FuzzChunk& chunk) noexcept;

    // Replaces a prepared model's rest values by this target's curves at the
    // operating points, so that they cancel its running signal exactly.
    void (*setRestPoint) (FuzzModel& model) noexcept;
};

const FuzzKernels& fuzzKernelsFor (SimdTarget target) noexcept;
