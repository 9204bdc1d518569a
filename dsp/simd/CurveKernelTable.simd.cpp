/*
 * Wraps the inline curve kernels as plain functions over float arrays and gathers them into one
 * constant table per target namespace. Each entry is an instance of evaluate or evaluateInPairs
 * with its kernel as a template argument, so the compiler can inline the kernel into the loop.
 * Whole registers go first and the remainder passes through a padded one, so nothing is read or
 * written past numValues.
 */
#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/simd/CurveKernelTable.h"
#include "dsp/simd/LanePairs.h"

namespace KFUZZ_SIMD_NS
{
    namespace
    {
        using V = NativeLanes;
        using VPair = LanePair<V::size>;

        // Values from i on, register by register.
        template <V (*kernel) (V)>
        void evaluateFrom (const float* input, float* output, int numValues, int i) noexcept
        {
            // Each register is loaded whole before its store, so output may be the same array as
            // input. With 8 lanes and 19 values from i = 0, this covers 0 to 15 and leaves i at
            // 16.
            for (; i + V::size <= numValues; i += V::size)
                kernel (V::load (input + i)).store (output + i);

            if (i < numValues)
            {
                // The tail through one padded register.
                alignas (64) float padded[V::size] = {};

                for (int j = i; j < numValues; ++j)
                    padded[j - i] = input[j];

                kernel (V::load (padded)).store (padded);

                // Only the real values go back; the results of the padding lanes are dropped.
                for (int j = i; j < numValues; ++j)
                    output[j] = padded[j - i];
            }
        }

        template <V (*kernel) (V)>
        void evaluate (const float* input, float* output, int numValues) noexcept
        {
            evaluateFrom<kernel> (input, output, numValues, 0);
        }

        V tanhOf (V x) noexcept { return tanhLanes (x); }
        V expOf (V x) noexcept { return expLanes (x); }
        V logOf (V x) noexcept { return logLanes (x); }
        V kneeOf (V x) noexcept { return siliconKneeLanes (x); }
        V sqrtOf (V x) noexcept { return sqrt (x); }
        V germaniumOf (V x) noexcept { return germaniumLanes (x); }
        V siliconOf (V x) noexcept { return siliconLanes (x); }
        V tubeOf (V x) noexcept { return tubeLanes (x); }
        V tubePastSecondOffsetOf (V x) noexcept { return tubePastOffsetLanes (x, FuzzConstants::tubeSecondOffset); }
        V tanhWithinReachOf (V x) noexcept { return tanhWithinReach (x); }
        V tanhClampedOf (V x) noexcept { return tanhClampedLanes (x); }
        V germaniumRationalOf (V x) noexcept { return germaniumRationalLanes (x); }
        V tubePastFirstOffsetOf (V x) noexcept { return tubePastOffsetLanes (x, FuzzConstants::tubeFirstOffset); }
        // Templates, because evaluateInPairs needs each of these at two widths; the type of its
        // parameter picks the instance.
        template <typename Lanes> Lanes tanhTakenOf (Lanes x) noexcept { return tanhLanes<Sides::taken> (x); }
        template <typename Lanes> Lanes kneeTakenOf (Lanes x) noexcept { return siliconKneeLanes<Sides::taken> (x); }
        template <typename Lanes> Lanes germaniumTakenOf (Lanes x) noexcept { return germaniumLanes<Sides::taken> (x); }
        template <typename Lanes> Lanes siliconTakenOf (Lanes x) noexcept { return siliconLanes<Sides::taken> (x); }

        // As the fuzz models' passes: pairs of registers, then single ones.
        template <VPair (*pairKernel) (VPair), V (*kernel) (V)>
        void evaluateInPairs (const float* input, float* output, int numValues) noexcept
        {
            int i = 0;

            for (; i + VPair::size <= numValues; i += VPair::size)
                pairKernel (VPair::load (input + i)).store (output + i);

            // With 8 lanes and 27 values, the pairs end at i = 16, one single register takes 16 to
            // 23 and the padded tail 24 to 26.
            evaluateFrom<kernel> (input, output, numValues, i);
        }
    }

    // A const at namespace scope has internal linkage by default; this declaration makes the table
    // visible to curveKernelsFor.
    extern const CurveKernelTable curveKernels;
    // The entries are matched by position, so they must keep the field order of CurveKernelTable.
    const CurveKernelTable curveKernels {
        evaluate<tanhOf>, evaluate<expOf>, evaluate<logOf>, evaluate<kneeOf>, evaluate<sqrtOf>,
        evaluate<germaniumOf>, evaluate<siliconOf>, evaluate<tubeOf>, evaluate<tubePastSecondOffsetOf>, evaluate<tanhWithinReachOf>,
        evaluate<tanhClampedOf>, evaluate<germaniumRationalOf>, evaluate<tubePastFirstOffsetOf>,
        evaluateInPairs<tanhTakenOf, tanhTakenOf>, evaluateInPairs<kneeTakenOf, kneeTakenOf>,
        evaluateInPairs<germaniumTakenOf, germaniumTakenOf>, evaluateInPairs<siliconTakenOf, siliconTakenOf>
    };
}
