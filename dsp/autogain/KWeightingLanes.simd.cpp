/*
 * Runs the shelf and the high-pass on four double lanes at once and adds each sample's energies to
 * the window sums. run() picks the mono or stereo loop, which works on local copies of the states
 * and sums and writes them back at the end. The next run therefore carries on where this one
 * stopped, provided the caller keeps the same lanes.
 */
#include "dsp/autogain/KWeightingLanes.h"

// The lanes are 256 bits on every target (two registers on SSE2). They pass
// only between functions of this file that are all inlined, so GCC's note
// on the calling convention of such vectors does not apply.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace KFUZZ_SIMD_NS
{
    namespace
    {
        typedef double Lanes __attribute__ ((vector_size (32)));
        // The shuffle mask must be an integer vector with as many elements as Lanes, each as wide
        // as a double.
        typedef long long LaneIndex __attribute__ ((vector_size (32)));

        Lanes load (const double* p) noexcept
        {
            Lanes v;
            // A byte copy works at any address; the plain double arrays promise no 32-byte
            // alignment.
            __builtin_memcpy (&v, p, sizeof (v));
            return v;
        }

        void store (double* p, Lanes v) noexcept
        {
            __builtin_memcpy (p, &v, sizeof (v));
        }

        struct Stage
        {
            Lanes b0, b1, b2, a1, a2, s1, s2;

            explicit Stage (const KWeightingLanes::Stage& s) noexcept
                : b0 (load (s.b0)), b1 (load (s.b1)), b2 (load (s.b2)), a1 (load (s.a1)), a2 (load (s.a2)),
                  s1 (load (s.s1)), s2 (load (s.s2))
            {
            }

            // Only the states go back, as a run never changes the coefficients.
            void keep (KWeightingLanes::Stage& s) const noexcept
            {
                store (s.s1, s1);
                store (s.s2, s2);
            }

            Lanes process (Lanes x) noexcept
            {
                const auto y = b0 * x + s1;
                // s1 takes the old s2, so it must be updated before s2 is overwritten.
                s1 = b1 * x - a1 * y + s2;
                s2 = b2 * x - a2 * y;
                return y;
            }
        };

        template <bool stereo>
        void runLanes (KWeightingLanes& lanes, KWeightingRun& r, int from, int to) noexcept
        {
            Stage shelf (lanes.shelf), highPass (lanes.highPass);
            const auto* dry0 = r.dry[0];
            const auto* dry1 = r.dry[1];
            const auto* wet0 = r.wet[0];
            const auto* wet1 = r.wet[1];
            // Halving is exact, so the product gives the bits of the division.
            const auto perChannel = stereo ? 0.5 : 1.0;
            auto sumDry = r.sumDry, sumWet = r.sumWet, sumCross = r.sumCross;

            for (int k = from; k < to; ++k)
            {
                // A mono input leaves the right lanes at exactly 0.
                const Lanes x { (double) dry0[k], stereo ? (double) dry1[k] : 0.0,
                                (double) wet0[k], stereo ? (double) wet1[k] : 0.0 };
                const auto w = highPass.process (shelf.process (x));
                const auto squares = w * w;
                // Swapping the halves puts wet left times dry left in lane 0 and wet right times
                // dry right in lane 1; lanes 2 and 3 repeat them and are left out of the sum.
                const auto cross = __builtin_shuffle (w, LaneIndex { 2, 3, 0, 1 }) * w;

                // The mean over the channels: stereo squares of 0.04 and 0.02 add 0.03, while mono
                // adds its left square whole.
                sumDry += (squares[0] + squares[1]) * perChannel;
                sumWet += (squares[2] + squares[3]) * perChannel;
                sumCross += (cross[0] + cross[1]) * perChannel;
            }

            shelf.keep (lanes.shelf);
            highPass.keep (lanes.highPass);
            r.sumDry = sumDry;
            r.sumWet = sumWet;
            r.sumCross = sumCross;
        }

        void run (KWeightingLanes& lanes, KWeightingRun& r, int from, int to) noexcept
        {
            // Choosing here keeps the test out of the sample loop; the mono form never reads
            // through the right channel's pointers.
            if (r.stereo)
                runLanes<true> (lanes, r, from, to);
            else
                runLanes<false> (lanes, r, from, to);
        }
    }

    // A const object at namespace scope is local to its source file by default; declaring it
    // extern first lets kWeightingLaneKernelsFor() link to it.
    extern const KWeightingLaneKernels kWeightingLaneKernels;
    const KWeightingLaneKernels kWeightingLaneKernels { run };
}
