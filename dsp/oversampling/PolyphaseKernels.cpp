/*
 * Runs both half-band stages in scalar code, one channel and one branch at a time, and hands out
 * the kernel pair for a SimdTarget. Going up, each host sample passes the first filter, whose two
 * branch outputs then go in turn through the second; coming down, the second filter runs twice
 * before the first runs once. The states stay in the HalfBandLanes passed in, so a signal may be
 * cut into calls of any length if its samples arrive in order.
 */
#include "dsp/oversampling/PolyphaseKernels.h"
#include "dsp/simd/SimdTargets.h"

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const PolyphaseKernels polyphaseKernels;)

namespace
{
    int delayedSections (const HalfBandLanes& filter) noexcept
    {
        // Lane 1 answers for lane 3 too, so both channels must share one layout. With sections = 3
        // and a zero mask, the delayed branch runs 2.
        return filter.lastSectionLanes[1] != 0 ? filter.sections : filter.sections - 1;
    }

    float runBranch (HalfBandLanes& filter, int lane, int sections, float input) noexcept
    {
        for (int j = 0; j < sections; ++j)
        {
            const auto alpha = filter.alpha[j][lane];
            const auto output = alpha * input + filter.state[j][lane];
            // Needs the input as it came in, so it precedes the hand-over to the next section.
            // With alpha 0.5, state 0 and input 1, the output is 0.5 and the state becomes 0.75.
            filter.state[j][lane] = input - alpha * output;
            input = output;
        }

        return input;
    }

    void upChannel (HalfBandLanes& first, HalfBandLanes& second, int channel, const float* in, float* out,
                    int numSamples) noexcept
    {
        const auto direct = 2 * channel, delayed = direct + 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const float halfRate[] { runBranch (first, direct, first.sections, in[i]),
                                     runBranch (first, delayed, delayedSections (first), in[i]) };

            for (int h = 0; h < 2; ++h)
            {
                // For i = 1, h = 0 fills out[4] and out[5], and h = 1 fills out[6] and out[7].
                out[4 * i + 2 * h] = runBranch (second, direct, second.sections, halfRate[h]);
                out[4 * i + 2 * h + 1] = runBranch (second, delayed, delayedSections (second), halfRate[h]);
            }
        }
    }

    float downSample (HalfBandLanes& filter, int channel, float directIn, float delayedIn) noexcept
    {
        const auto direct = 2 * channel, delayed = direct + 1;
        const auto directOut = runBranch (filter, direct, filter.sections, directIn);
        // Adds the delayed branch's output from the previous call, one oversampled sample earlier,
        // so it has to be read before the new one replaces it.
        const auto result = (filter.delayed[direct] + directOut) * 0.5f;
        filter.delayed[direct] = runBranch (filter, delayed, delayedSections (filter), delayedIn);
        return result;
    }

    void downChannel (HalfBandLanes& second, HalfBandLanes& first, int channel, const float* in, float* out,
                      int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto even = downSample (second, channel, in[4 * i], in[4 * i + 1]);
            const auto odd = downSample (second, channel, in[4 * i + 2], in[4 * i + 3]);
            out[i] = downSample (first, channel, even, odd);
        }
    }

    void upReference (HalfBandLanes& first, HalfBandLanes& second, const float* in0, const float* in1,
                      float* out0, float* out1, int numSamples) noexcept
    {
        upChannel (first, second, 0, in0, out0, numSamples);

        if (in1 != nullptr)
            upChannel (first, second, 1, in1, out1, numSamples);
    }

    void downReference (HalfBandLanes& second, HalfBandLanes& first, const float* in0, const float* in1,
                        float* out0, float* out1, int numSamples) noexcept
    {
        downChannel (second, first, 0, in0, out0, numSamples);

        if (in1 != nullptr)
            downChannel (second, first, 1, in1, out1, numSamples);
    }

    const PolyphaseKernels referenceKernels { upReference, downReference };
}

const PolyphaseKernels& polyphaseKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return simd_sse2::polyphaseKernels;
        case SimdTarget::avx2:      return simd_avx2::polyphaseKernels;
        case SimdTarget::avx512:    return simd_avx512::polyphaseKernels;
        case SimdTarget::reference: break;
    }

    return referenceKernels;
}
