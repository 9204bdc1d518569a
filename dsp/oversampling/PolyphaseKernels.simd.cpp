#include "dsp/oversampling/PolyphaseKernels.h"

#include <immintrin.h>
#include <type_traits>

// Four independent allpass chains per register (channel x branch). The
// sections of one chain follow one another within a sample, but only the
// state of each section carries over to the next sample, so the processor
// overlaps successive samples on its own as long as the states stay in
// registers: a chain of fixed length is unrolled for that.
namespace KFUZZ_SIMD_NS
{
    namespace
    {
        // fixedSections 0: as many as the filter has, from memory. shortBranch:
        // the delayed branch has one section fewer.
        template <int fixedSections, bool shortBranch>
        struct Chain
        {
            static constexpr std::size_t capacity = fixedSections > 0 ? fixedSections : HalfBandLanes::maxSections;

            explicit Chain (const HalfBandLanes& filter) noexcept
                : count (fixedSections > 0 ? fixedSections : filter.sections),
                  last (_mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (filter.lastSectionLanes))))
            {
                for (int j = 0; j < count; ++j)
                {
                    alpha[j] = _mm_load_ps (filter.alpha[j]);
                    state[j] = _mm_load_ps (filter.state[j]);
                }
            }

            void save (HalfBandLanes& filter) const noexcept
            {
                for (int j = 0; j < count; ++j)
                    _mm_store_ps (filter.state[j], state[j]);
            }

            // output = alpha * input + state; state = input - alpha * output,
            // rounded step by step as the scalar filter does.
            __m128 step (__m128 input) noexcept
            {
                const int n = fixedSections > 0 ? fixedSections : count;

                for (int j = 0; j < n - 1; ++j)
                {
                    const auto output = _mm_add_ps (_mm_mul_ps (alpha[j], input), state[j]);
                    state[j] = _mm_sub_ps (input, _mm_mul_ps (alpha[j], output));
                    input = output;
                }

                if constexpr (! shortBranch)
                {
                    const auto output = _mm_add_ps (_mm_mul_ps (alpha[n - 1], input), state[n - 1]);
                    state[n - 1] = _mm_sub_ps (input, _mm_mul_ps (alpha[n - 1], output));
                    return output;
                }

                // A lane without a last section passes its input on; that
                // section sees 0 there (its alpha is 0), so its state stays
                // 0 without a mask on the state's own recurrence.
                const auto masked = _mm_and_ps (last, input);
                const auto output = _mm_add_ps (_mm_mul_ps (alpha[n - 1], masked), state[n - 1]);
                state[n - 1] = _mm_sub_ps (masked, _mm_mul_ps (alpha[n - 1], output));
                return _mm_or_ps (_mm_and_ps (last, output), _mm_andnot_ps (last, input));
            }

            const int count;
            const __m128 last;
            __m128 alpha[capacity];
            __m128 state[capacity];
        };

        // lead (i) for every host sample in order, and trail (i, what lead
        // gave for i) one sample behind it, so that the two stages' chains
        // overlap.
        template <class Lead, class Trail>
        void oneSampleBehind (int numSamples, Lead& lead, Trail& trail) noexcept
        {
            if (numSamples <= 0)
                return;

            auto carried = lead (0);

            for (int i = 1; i < numSamples; ++i)
            {
                const auto next = lead (i);
                trail (i - 1, carried);
                carried = next;
            }

            trail (numSamples - 1, carried);
        }

        // [a0 a1 a2 a3] -> [a1 a1 a3 a3]: each channel's delayed branch
        // moved to where its direct branch is.
        inline __m128 delayedOnDirect (__m128 v) noexcept
        {
            return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1));
        }

        // The second stage runs one host sample behind the first, so each
        // iteration holds two samples' work that do not wait on each other.
        template <class First, class Second, bool stereo>
        void upLoop (HalfBandLanes& firstFilter, HalfBandLanes& secondFilter, const float* in0, const float* in1,
                     float* out0, float* out1, int numSamples) noexcept
        {
            First first (firstFilter);
            Second second (secondFilter);

            // [x0 x0 x1 x1] into both branches: samples 2i and 2i + 1 of the
            // first stage's output, per channel.
            const auto firstStage = [&] (int i) noexcept
            {
                auto x = _mm_load_ss (in0 + i);

                if constexpr (stereo)
                    x = _mm_unpacklo_ps (x, _mm_load_ss (in1 + i));

                return first.step (_mm_unpacklo_ps (x, x));
            };

            const auto secondStage = [&] (int i, __m128 halfRate) noexcept
            {
                const auto even = second.step (_mm_shuffle_ps (halfRate, halfRate, _MM_SHUFFLE (2, 2, 0, 0)));
                const auto odd = second.step (delayedOnDirect (halfRate));

                _mm_storeu_ps (out0 + 4 * i, _mm_movelh_ps (even, odd));

                if constexpr (stereo)
                    _mm_storeu_ps (out1 + 4 * i, _mm_movehl_ps (odd, even));
            };

            oneSampleBehind (numSamples, firstStage, secondStage);

            first.save (firstFilter);
            second.save (secondFilter);
        }

        // The first stage runs one host sample behind the second.
        template <class Second, class First, bool stereo>
        void downLoop (HalfBandLanes& secondFilter, HalfBandLanes& firstFilter, const float* in0, const float* in1,
                       float* out0, float* out1, int numSamples) noexcept
        {
            Second second (secondFilter);
            First first (firstFilter);
            const auto half = _mm_set1_ps (0.5f);
            auto secondDelayed = _mm_load_ps (secondFilter.delayed);
            auto firstDelayed = _mm_load_ps (firstFilter.delayed);

            // The second stage's two outputs of host sample i, per channel:
            // [even0 odd0 even1 odd1]. Lanes 0 and 2 of each sum are the
            // channels' outputs.
            const auto secondStage = [&] (int i) noexcept
            {
                const auto p = _mm_loadu_ps (in0 + 4 * i);
                const auto q = stereo ? _mm_loadu_ps (in1 + 4 * i) : _mm_setzero_ps();

                const auto even = second.step (_mm_movelh_ps (p, q));
                const auto evenOut = _mm_mul_ps (_mm_add_ps (secondDelayed, even), half);
                secondDelayed = delayedOnDirect (even);

                const auto odd = second.step (_mm_movehl_ps (q, p));
                const auto oddOut = _mm_mul_ps (_mm_add_ps (secondDelayed, odd), half);
                secondDelayed = delayedOnDirect (odd);

                const auto pairs = _mm_shuffle_ps (evenOut, oddOut, _MM_SHUFFLE (2, 0, 2, 0));
                return _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (3, 1, 2, 0));
            };

            const auto firstStage = [&] (int i, __m128 halfRate) noexcept
            {
                const auto host = first.step (halfRate);
                const auto y = _mm_mul_ps (_mm_add_ps (firstDelayed, host), half);
                firstDelayed = delayedOnDirect (host);

                out0[i] = _mm_cvtss_f32 (y);

                if constexpr (stereo)
                    out1[i] = _mm_cvtss_f32 (_mm_movehl_ps (y, y));
            };

            oneSampleBehind (numSamples, secondStage, firstStage);

            _mm_store_ps (secondFilter.delayed, secondDelayed);
            _mm_store_ps (firstFilter.delayed, firstDelayed);
            second.save (secondFilter);
            first.save (firstFilter);
        }

        template <int n, bool shortBranch>
        struct Shape
        {
            using chain = Chain<n, shortBranch>;
        };

        template <int n, class Fn>
        void withBranches (const HalfBandLanes& filter, Fn&& fn) noexcept
        {
            if (filter.lastSectionLanes[1] == 0)
                fn (Shape<n, true> {});
            else
                fn (Shape<n, false> {});
        }

        // Calls fn with the filter's shape as a type: unrolled for the
        // lengths the oversampler's designs have, else read from memory.
        template <class Fn>
        void withShape (const HalfBandLanes& filter, Fn&& fn) noexcept
        {
            switch (filter.sections)
            {
                case 2:  withBranches<2> (filter, fn); return;
                case 3:  withBranches<3> (filter, fn); return;
                case 4:  withBranches<4> (filter, fn); return;
                case 5:  withBranches<5> (filter, fn); return;
                default: withBranches<0> (filter, fn); return;
            }
        }

        // Calls fn with both filters' shapes and whether a second channel
        // runs, each as a type.
        template <class Fn>
        void withShapes (const HalfBandLanes& a, const HalfBandLanes& b, bool stereo, Fn&& fn) noexcept
        {
            withShape (a, [&] (auto shapeA)
            {
                withShape (b, [&] (auto shapeB)
                {
                    if (stereo)
                        fn (shapeA, shapeB, std::true_type {});
                    else
                        fn (shapeA, shapeB, std::false_type {});
                });
            });
        }

        template <class Shape>
        using ChainOf = typename Shape::chain;

        void up (HalfBandLanes& first, HalfBandLanes& second, const float* in0, const float* in1,
                 float* out0, float* out1, int numSamples) noexcept
        {
            withShapes (first, second, in1 != nullptr, [&] (auto a, auto b, auto stereo)
            {
                upLoop<ChainOf<decltype (a)>, ChainOf<decltype (b)>, decltype (stereo)::value> (
                    first, second, in0, in1, out0, out1, numSamples);
            });
        }

        void down (HalfBandLanes& second, HalfBandLanes& first, const float* in0, const float* in1,
                   float* out0, float* out1, int numSamples) noexcept
        {
            withShapes (second, first, in1 != nullptr, [&] (auto b, auto a, auto stereo)
            {
                downLoop<ChainOf<decltype (b)>, ChainOf<decltype (a)>, decltype (stereo)::value> (
                    second, first, in0, in1, out0, out1, numSamples);
            });
        }
    }

    extern const PolyphaseKernels polyphaseKernels;
    const PolyphaseKernels polyphaseKernels { up, down };
}
