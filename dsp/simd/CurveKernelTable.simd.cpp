#include "dsp/simd/CurveKernelTable.h"
#include "dsp/simd/CurveKernels.h"

namespace KFUZZ_SIMD_NS
{
    namespace
    {
        using V = NativeLanes;

        template <V (*kernel) (V)>
        void evaluate (const float* input, float* output, int numValues) noexcept
        {
            int i = 0;

            for (; i + V::size <= numValues; i += V::size)
                kernel (V::load (input + i)).store (output + i);

            if (i < numValues)
            {
                // The tail through one padded register.
                alignas (64) float padded[V::size] = {};

                for (int j = i; j < numValues; ++j)
                    padded[j - i] = input[j];

                kernel (V::load (padded)).store (padded);

                for (int j = i; j < numValues; ++j)
                    output[j] = padded[j - i];
            }
        }

        V tanhOf (V x) noexcept { return tanhLanes (x); }
        V expOf (V x) noexcept { return expLanes (x); }
        V logOf (V x) noexcept { return logLanes (x); }
        V kneeOf (V x) noexcept { return siliconKneeLanes (x); }
        V sqrtOf (V x) noexcept { return sqrt (x); }
        V germaniumOf (V x) noexcept { return germaniumLanes (x); }
        V siliconOf (V x) noexcept { return siliconLanes (x); }
        V tubeOf (V x) noexcept { return tubeLanes (x); }
        V tanhTakenOf (V x) noexcept { return tanhLanes<Sides::taken> (x); }
        V kneeTakenOf (V x) noexcept { return siliconKneeLanes<Sides::taken> (x); }
        V germaniumTakenOf (V x) noexcept { return germaniumLanes<Sides::taken> (x); }
        V siliconTakenOf (V x) noexcept { return siliconLanes<Sides::taken> (x); }
    }

    extern const CurveKernelTable curveKernels;
    const CurveKernelTable curveKernels {
        evaluate<tanhOf>, evaluate<expOf>, evaluate<logOf>, evaluate<kneeOf>, evaluate<sqrtOf>,
        evaluate<germaniumOf>, evaluate<siliconOf>, evaluate<tubeOf>,
        evaluate<tanhTakenOf>, evaluate<kneeTakenOf>, evaluate<germaniumTakenOf>, evaluate<siliconTakenOf>
    };
}
