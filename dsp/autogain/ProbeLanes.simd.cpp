// The probe step over lanes: the fuzz model, the tone control's two
// branches and their K-weighting, written once and compiled per instruction
// set. Each group is stepped in whole registers of the target's width: a
// grid group as two registers of four lanes on SSE2 and as one of eight on
// AVX2 and AVX-512, the live pair's group as one of four everywhere.
#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/autogain/ProbeLanes.h"
#include "dsp/simd/CurveKernels.h"

namespace KFUZZ_SIMD_NS
{
    namespace
    {
        using namespace FuzzConstants;

        // Double registers for the K-weighting, half as many lanes as the
        // float ones: wider vectors than the target has would go through
        // memory.
        constexpr int nativeDoubleLanes = nativeLanes / 2;

        template <int N> struct DoubleLanes;
        template <> struct DoubleLanes<2> { typedef double Raw __attribute__ ((vector_size (16))); typedef float Narrow __attribute__ ((vector_size (8))); };
        template <> struct DoubleLanes<4> { typedef double Raw __attribute__ ((vector_size (32))); typedef float Narrow __attribute__ ((vector_size (16))); };
        template <> struct DoubleLanes<8> { typedef double Raw __attribute__ ((vector_size (64))); typedef float Narrow __attribute__ ((vector_size (32))); };

        template <int N>
        inline typename DoubleLanes<N>::Raw toDouble (const float* source) noexcept
        {
            typename DoubleLanes<N>::Narrow narrow;
            __builtin_memcpy (&narrow, source, sizeof (narrow));
            return __builtin_convertvector (narrow, typename DoubleLanes<N>::Raw);
        }

        // Lanes per register for a group of N: the target's width, but no more
        // than eight (AVX-512's sixteen would be half padding).
        template <int N>
        constexpr int registerWidth() noexcept
        {
            return N < nativeLanes ? N : (nativeLanes < 8 ? nativeLanes : 8);
        }

        template <typename Raw>
        inline Raw loadRaw (const double* source) noexcept
        {
            Raw v;
            __builtin_memcpy (&v, source, sizeof (v));
            return v;
        }

        template <typename Raw>
        inline void storeRaw (double* destination, Raw v) noexcept
        {
            __builtin_memcpy (destination, &v, sizeof (v));
        }

        // The chain's one-pole low-pass: the state moves from the input back
        // towards its previous value by the coefficient.
        template <int N, typename Coefficient>
        inline FloatLanes<N> onePole (FloatLanes<N>& state, FloatLanes<N> input, Coefficient coefficient) noexcept
        {
            state = input + (state - input) * coefficient;
            return state;
        }

        template <int N>
        inline FloatLanes<N> expand (FloatLanes<N> d, float epsilon) noexcept
        {
            const auto magnitude = abs (d);
            return (magnitude / (magnitude + epsilon)) * d;
        }

        // The probes weigh many lanes against the last rounding: their
        // curves take the rational tanh, one division and no exponential.
        // The first curve keeps the outer tanh's argument within
        // (-1.08, 1.8].
        template <int N>
        inline FloatLanes<N> germaniumSecondStage (FloatLanes<N> w, float normReciprocal) noexcept
        {
            return tanhWithinReach (germaniumRationalLanes (w) * germaniumSecondDrive) * normReciprocal;
        }

        // Transposed direct form II, as KWeightingFilter::Stage, over float
        // lanes or double registers.
        template <typename Raw, typename Coefficient>
        inline Raw biquad (Raw x, Raw& s1, Raw& s2, const Coefficient* c) noexcept
        {
            const auto y = c[0] * x + s1;
            s1 = c[1] * x - c[3] * y + s2;
            s2 = c[2] * x - c[4] * y;
            return y;
        }

        // One register of a group through one step, in phases. Each type's
        // step is one long chain of dependent curves; running the three
        // types' phases side by side gives the processor independent work to
        // overlap.
        template <FuzzMode mode, int N, int groupLanes>
        struct RegisterStep
        {
            using V = FloatLanes<N>;

            RegisterStep (ProbeLaneGroup<groupLanes>& groupToStep, int registerOffset, V input) noexcept
                : group (groupToStep), c (group.settings), offset (registerOffset), x (input)
            {
                k = V::load (group.driveRoot + offset);
                inputLow = V::load (group.inputLowState + offset);
                bias = V::load (group.biasState + offset);

                if constexpr (mode == FuzzMode::Silicon)
                    presenceOffset = V::load (group.presenceOffset + offset);

                if constexpr (mode == FuzzMode::Tube)
                {
                    biasEnvelope = V::load (group.biasEnvelope + offset);
                    levelEnvelope = V::load (group.levelEnvelope + offset);
                }
            }

            // The input high-pass and the first curve.
            void firstCurve() noexcept
            {
                const auto u = x - onePole (inputLow, x, c.inputLowCoeff);

                if constexpr (mode == FuzzMode::Germanium)
                {
                    p = germaniumRationalLanes (u * k + germaniumFirstOffset) - c.firstCurveRest;
                }
                else if constexpr (mode == FuzzMode::Silicon)
                {
                    p = siliconLanes (u * k + siliconFirstOffset) - c.firstCurveRest;
                }
                else
                {
                    // The bias envelope acts with its value of the previous step.
                    const auto a = u * k - tubeBiasPull * biasEnvelope;
                    const auto v = a + tubeFirstOffset;
                    const auto q = max (v, V::broadcast (0.0f));
                    onePole (biasEnvelope, q, select (q > biasEnvelope, V::broadcast (c.biasEnvAttack), V::broadcast (c.biasEnvRelease)));
                    p = tubePastOffsetLanes (a, tubeFirstOffset) - c.firstCurveRest;
                }
            }

            // The bias low-pass taken away, the second curve and the type's
            // finishing step.
            void secondCurve() noexcept
            {
                const auto d = p - onePole (bias, p, c.biasCoeff);

                if constexpr (mode == FuzzMode::Germanium)
                {
                    y = germaniumSecondStage (expand (d, germaniumExpander) * k * germaniumInterstageGain + germaniumSecondOffset, c.germaniumNormReciprocal);
                }
                else if constexpr (mode == FuzzMode::Silicon)
                {
                    const auto h = siliconLanes (expand (d, siliconExpander) * k * siliconInterstageGain + siliconSecondOffset);
                    const auto fromRest = h - c.presenceRest;
                    y = h + siliconPresenceAmount * (fromRest - onePole (presenceOffset, fromRest, c.presenceCoeff));
                }
                else
                {
                    // Likewise the level envelope.
                    const auto r = tubePastOffsetLanes (d * k * tubeSecondGain / (1.0f + tubeLevelCompression * levelEnvelope), tubeSecondOffset) - c.secondCurveRest;
                    const auto e = abs (r);
                    onePole (levelEnvelope, e, select (e > levelEnvelope, V::broadcast (c.levelEnvAttack), V::broadcast (c.levelEnvRelease)));
                    y = tubeOutputGain * r;
                }
            }

            // The DC blocker and the output low-pass; the K-weighting; the
            // tone control's dark branch and bright branch (the input minus
            // its 1300 Hz low-pass) after it, and the states stored back.
            void finish (double decimation) noexcept
            {
                auto dcOffset = V::load (group.dcOffset + offset);
                auto outputLow = V::load (group.outputLowState + offset);
                const auto fromRest = y - c.dcRest;
                const auto z = fromRest - onePole (dcOffset, fromRest, c.dcCoeff);
                const auto out = onePole (outputLow, z, c.outputLowCoeff);

                inputLow.store (group.inputLowState + offset);
                bias.store (group.biasState + offset);
                dcOffset.store (group.dcOffset + offset);
                outputLow.store (group.outputLowState + offset);

                if constexpr (mode == FuzzMode::Silicon)
                    presenceOffset.store (group.presenceOffset + offset);

                if constexpr (mode == FuzzMode::Tube)
                {
                    biasEnvelope.store (group.biasEnvelope + offset);
                    levelEnvelope.store (group.levelEnvelope + offset);
                }

                auto shelf1 = V::load (group.shelfState[0] + offset), shelf2 = V::load (group.shelfState[1] + offset);
                const auto shelved = biquad (out, shelf1, shelf2, c.shelf);
                shelf1.store (group.shelfState[0] + offset);
                shelf2.store (group.shelfState[1] + offset);

                float shelvedLanes[std::size_t { N }];
                shelved.store (shelvedLanes);

                constexpr int doubleWidth = N < nativeDoubleLanes ? N : nativeDoubleLanes;
                using D = typename DoubleLanes<doubleWidth>::Raw;
                const double toneLowCoeff = c.toneLowCoeff, toneHighCoeff = c.toneHighCoeff;

                for (int h = 0; h < N; h += doubleWidth)
                {
                    const auto lane = offset + h;
                    auto s1 = loadRaw<D> (group.highPassState[0] + lane), s2 = loadRaw<D> (group.highPassState[1] + lane);
                    const auto weighted = biquad (toDouble<doubleWidth> (shelvedLanes + h), s1, s2, c.highPass);
                    storeRaw (group.highPassState[0] + lane, s1);
                    storeRaw (group.highPassState[1] + lane, s2);

                    auto dark = loadRaw<D> (group.toneLowState + lane);
                    auto highLow = loadRaw<D> (group.toneHighState + lane);
                    dark = weighted + (dark - weighted) * toneLowCoeff;
                    highLow = weighted + (highLow - weighted) * toneHighCoeff;
                    storeRaw (group.toneLowState + lane, dark);
                    storeRaw (group.toneHighState + lane, highLow);
                    const auto bright = weighted - highLow;

                    storeRaw (group.windowLow + lane, loadRaw<D> (group.windowLow + lane) + dark * dark * decimation);
                    storeRaw (group.windowHigh + lane, loadRaw<D> (group.windowHigh + lane) + bright * bright * decimation);
                    storeRaw (group.windowCross + lane, loadRaw<D> (group.windowCross + lane) + bright * dark * decimation);
                }
            }

            ProbeLaneGroup<groupLanes>& group;
            const ProbeLaneSettings& c;
            const int offset;
            const V x;
            V k, inputLow, bias, presenceOffset, biasEnvelope, levelEnvelope;
            V p, y;
        };

        // Forced inline: the compiler would otherwise keep one copy and call
        // it once per register on SSE2.
        template <typename... Steps>
        inline __attribute__ ((always_inline)) void stepSideBySide (double decimation, Steps&... steps) noexcept
        {
            (steps.firstCurve(), ...);
            (steps.secondCurve(), ...);
            (steps.finish (decimation), ...);
        }

        constexpr int gridWidth = registerWidth<GridProbeLanes::lanes>();
        constexpr int liveWidth = registerWidth<LiveProbeLanes::lanes>();
        static_assert (liveWidth == LiveProbeLanes::lanes, "the live pair fits one register on every target");

        template <FuzzMode mode>
        using GridStep = RegisterStep<mode, gridWidth, GridProbeLanes::lanes>;

        template <FuzzMode mode>
        using LiveStep = RegisterStep<mode, liveWidth, LiveProbeLanes::lanes>;

        // The live pair runs beside the first register of the grid.
        template <FuzzMode liveMode, bool withLive>
        inline void stepAll (GridProbeLanes* grid, LiveProbeLanes* live, float input, float beforeEq, float afterEq,
                             double decimation) noexcept
        {
            const auto x = FloatLanes<gridWidth>::broadcast (input);

            for (int offset = 0; offset < GridProbeLanes::lanes; offset += gridWidth)
            {
                GridStep<FuzzMode::Germanium> germanium (grid[0], offset, x);
                GridStep<FuzzMode::Silicon> silicon (grid[1], offset, x);
                GridStep<FuzzMode::Tube> tube (grid[2], offset, x);

                if constexpr (withLive)
                {
                    if (offset == 0)
                    {
                        const float liveInputs[LiveProbeLanes::lanes] { beforeEq, afterEq, 0.0f, 0.0f };
                        LiveStep<liveMode> pair (*live, 0, FloatLanes<liveWidth>::load (liveInputs));
                        stepSideBySide (decimation, germanium, silicon, tube, pair);
                        continue;
                    }
                }

                stepSideBySide (decimation, germanium, silicon, tube);
            }
        }

        void stepLanes (GridProbeLanes* grid, LiveProbeLanes* live, float input, float beforeEq, float afterEq,
                        double decimation) noexcept
        {
            if (live == nullptr)
                return stepAll<FuzzMode::Germanium, false> (grid, nullptr, input, 0.0f, 0.0f, decimation);

            switch (live->settings.mode)
            {
                case FuzzMode::Germanium: return stepAll<FuzzMode::Germanium, true> (grid, live, input, beforeEq, afterEq, decimation);
                case FuzzMode::Silicon:   return stepAll<FuzzMode::Silicon, true> (grid, live, input, beforeEq, afterEq, decimation);
                case FuzzMode::Tube:      return stepAll<FuzzMode::Tube, true> (grid, live, input, beforeEq, afterEq, decimation);
            }
        }

        // The rest values in the register width the group's steps use, so
        // that they cancel the running signal exactly.
        template <int N>
        void findRestPointAtWidth (ProbeLaneSettings& settings) noexcept
        {
            using V = FloatLanes<N>;

            // Read through volatile so that the compiler cannot fold the
            // curves at build time, perhaps rounded otherwise than at run time.
            volatile float operatingPoints[] { germaniumFirstOffset, germaniumSecondOffset, siliconFirstOffset,
                                               siliconSecondOffset, tubeFirstOffset, tubeSecondOffset, germaniumSecondDrive, 0.0f };
            const auto at = [&] (int i) { return V::broadcast (operatingPoints[i]); };

            settings.firstCurveRest = settings.secondCurveRest = 0.0f;
            settings.dcRest = settings.presenceRest = 0.0f;
            settings.germaniumNormReciprocal = 1.0f / tanhWithinReach (at (6))[0];

            switch (settings.mode)
            {
                case FuzzMode::Germanium:
                    settings.firstCurveRest = germaniumRationalLanes (at (0))[0];
                    settings.dcRest = germaniumSecondStage (at (1), settings.germaniumNormReciprocal)[0];
                    break;

                case FuzzMode::Silicon:
                    settings.firstCurveRest = siliconLanes (at (2))[0];
                    settings.dcRest = settings.presenceRest = siliconLanes (at (3))[0];
                    break;

                case FuzzMode::Tube:
                    settings.firstCurveRest = tubePastOffsetLanes (at (7), tubeFirstOffset)[0];
                    settings.secondCurveRest = tubePastOffsetLanes (at (7), tubeSecondOffset)[0];
                    break;
            }
        }

        void findRestPoint (ProbeLaneSettings& settings, int groupLanes) noexcept
        {
            if (groupLanes == GridProbeLanes::lanes)
                findRestPointAtWidth<registerWidth<GridProbeLanes::lanes>()> (settings);
            else
                findRestPointAtWidth<registerWidth<LiveProbeLanes::lanes>()> (settings);
        }
    }

    extern const ProbeLaneKernels probeLaneKernels;
    const ProbeLaneKernels probeLaneKernels { stepLanes, findRestPoint };
}
