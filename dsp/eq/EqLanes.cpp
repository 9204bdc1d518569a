/*
 * Maps a SIMD target to its kernel for the settled three-band EQ, and holds the scalar kernel used
 * when no vector one is selected.
 */
#include "dsp/eq/EqLanes.h"
#include "dsp/eq/EqBiquad.h"
#include "dsp/simd/SimdTargets.h"

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const EqLaneKernels eqLaneKernels;)

namespace
{
    void equaliseReference (EqBiquad (&filters)[3][2], float* const* channels, int numChannels, int numSamples,
                            float levelGain) noexcept
    {
        // Leaves before channels[0] is read, so an empty call changes neither samples nor filter
        // states.
        if (numChannels < 1 || numSamples <= 0)
            return;

        if (numChannels == 1)
        {
            auto* data = channels[0];

            // Each band filters in place what the band before it wrote, so the order matters. The
            // gain follows the last band and so never enters the filter states.
            for (auto& band : filters)
                band[0].processSettled (data, numSamples);

            for (int i = 0; i < numSamples; ++i)
                data[i] *= levelGain;

            return;
        }

        // Two independent filter chains keep the processor busy where one
        // waits on its own previous sample.
        auto* first = channels[0];
        // Any count above one lands here and is treated as two channels.
        auto* second = channels[1];

        for (auto& band : filters)
            EqBiquad::processSettled (band[0], first, band[1], second, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            first[i] *= levelGain;
            second[i] *= levelGain;
        }
    }

    const EqLaneKernels referenceKernels { equaliseReference };
}

const EqLaneKernels& eqLaneKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return simd_sse2::eqLaneKernels;
        case SimdTarget::avx2:      return simd_avx2::eqLaneKernels;
        case SimdTarget::avx512:    return simd_avx512::eqLaneKernels;
        // Leaves the switch for the return below, which also catches a value outside the enum.
        case SimdTarget::reference: break;
    }

    return referenceKernels;
}
