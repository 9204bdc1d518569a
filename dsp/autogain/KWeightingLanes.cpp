/*
 * Picks the kernel table for a SIMD target and fills all four lanes from one scalar K-weighting
 * design.
 */
#include "dsp/autogain/KWeightingLanes.h"

#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/simd/SimdTargets.h"

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const KWeightingLaneKernels kWeightingLaneKernels;)

const KWeightingLaneKernels* kWeightingLaneKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return &simd_sse2::kWeightingLaneKernels;
        case SimdTarget::avx2:      return &simd_avx2::kWeightingLaneKernels;
        case SimdTarget::avx512:    return &simd_avx512::kWeightingLaneKernels;
        case SimdTarget::reference: break;
    }

    // Reached by the reference target and by a value outside the enum, so callers must test for
    // null.
    return nullptr;
}

namespace
{
    // All lanes share the same coefficients; only their inputs and states differ.
    void setLanes (KWeightingLanes::Stage& lanes, const KWeightingFilter::Stage& scalar) noexcept
    {
        for (int i = 0; i < KWeightingLanes::numLanes; ++i)
        {
            lanes.b0[i] = scalar.b0;
            lanes.b1[i] = scalar.b1;
            lanes.b2[i] = scalar.b2;
            lanes.a1[i] = scalar.a1;
            lanes.a2[i] = scalar.a2;
            lanes.s1[i] = 0.0;
            lanes.s2[i] = 0.0;
        }
    }
}

void prepareKWeightingLanes (KWeightingLanes& lanes, double rate) noexcept
{
    // The scalar filter is used here only to work out the coefficients. Preparing again also drops
    // the running states.
    KWeightingFilter design;
    design.prepare (rate);
    setLanes (lanes.shelf, design.getShelf());
    setLanes (lanes.highPass, design.getHighPass());
}
