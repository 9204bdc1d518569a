/*
 * Picks at run time among tables that are defined once per instruction set, each in its own
 * namespace, and returns a pointer to that static table.
 */
#include "dsp/simd/CurveKernelTable.h"
#include "dsp/simd/SimdTargets.h"

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const CurveKernelTable curveKernels;)

const CurveKernelTable* curveKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return &simd_sse2::curveKernels;
        case SimdTarget::avx2:      return &simd_avx2::curveKernels;
        case SimdTarget::avx512:    return &simd_avx512::curveKernels;
        case SimdTarget::reference: break;
    }

    return nullptr;
}
