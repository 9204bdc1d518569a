#pragma once

#include "dsp/simd/SimdTarget.h"

// The estimator's four host-rate K-weightings (dry left, dry right, wet
// left, wet right) as the four lanes of one register, and their energy sums
// over a run of samples. Each lane does the scalar filter's operations in
// the same order, so the results are the same bits as KWeightingFilter's.
// Plain data only: the per-target kernels see it without any inline code.
struct KWeightingLanes
{
    static constexpr int numLanes = 4;

    struct Stage
    {
        double b0[numLanes], b1[numLanes], b2[numLanes], a1[numLanes], a2[numLanes];
        double s1[numLanes], s2[numLanes];
    };

    Stage shelf, highPass;
};

// One run's inputs and the window sums it adds to.
struct KWeightingRun
{
    const float* dry[2];
    const float* wet[2];
    bool stereo;
    double sumDry, sumWet, sumCross;   // of the channel means of dry², wet² and wet·dry
};

struct KWeightingLaneKernels
{
    void (*run) (KWeightingLanes& lanes, KWeightingRun& run, int from, int to) noexcept;
};

// Null for the reference target, which keeps the filters one by one.
const KWeightingLaneKernels* kWeightingLaneKernelsFor (SimdTarget target) noexcept;

// Every lane designed for the rate, the states cleared.
void prepareKWeightingLanes (KWeightingLanes& lanes, double rate) noexcept;
