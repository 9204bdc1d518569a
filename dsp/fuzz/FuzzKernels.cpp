/*
 * Maps a SIMD target to its table of fuzz functions, and supplies the scalar table that runs each
 * sample through FuzzModel::processSample.
 */
#include "dsp/fuzz/FuzzKernels.h"
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/simd/SimdTargets.h"

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const FuzzKernels fuzzKernels;)

namespace
{
    void processReference (const FuzzChunk& chunk) noexcept
    {
        // Samples must ascend, as each model carries its filter state from one to the next;
        // driveRoot goes unread here.
        for (int i = 0; i < chunk.numSamples; ++i)
            for (int c = 0; c < chunk.numChannels; ++c)
                chunk.channels[c][i] = chunk.models[c]->processSample (chunk.channels[c][i], chunk.driveGain[i]);
    }

    // FuzzModel::prepare has already evaluated the scalar curves.
    void keepRestPoint (FuzzModel&) noexcept {}

    const FuzzKernels referenceKernels { processReference, keepRestPoint };
}

// The caller must pass a target the CPU can run; nothing here checks it.
const FuzzKernels& fuzzKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return simd_sse2::fuzzKernels;
        case SimdTarget::avx2:      return simd_avx2::fuzzKernels;
        case SimdTarget::avx512:    return simd_avx512::fuzzKernels;
        case SimdTarget::reference: break;
    }

    // Also reached by a value outside the enumeration.
    return referenceKernels;
}
