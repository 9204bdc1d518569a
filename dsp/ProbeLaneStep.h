/*
 * Runs one probe step over several lanes at once. Both step functions hand their input to
 * stepLanes, which removes the lows, shapes the signal with the curves of one mode, removes the
 * offset, splits it into a dark and a bright branch and adds their weighted energies to the
 * group's window sums. The group carries the states from step to step. findRestPointLanes has to
 * fill the settings before the first step, since the curves subtract its rest values and the
 * Germanium mode divides by its norm.
 */
#pragma once

// The probe step over lanes: the fuzz model, the tone control's two
// branches and their K-weighting, written once over lane types and compiled
// by each ProbeLanes*.cpp with its own instruction set. Like the kernels it
// builds on, it has internal linkage only; it uses no library templates.

#include "dsp/ProbeKernels.h"
#include "dsp/ProbeLanes.h"

namespace
{
    template <typename Vector, typename Scalar>
    KFUZZ_LANE_INLINE Vector load (const Scalar* source) noexcept
    {
        // Copying bytes works at any alignment of the array, which must hold at least sizeof
        // (Vector) bytes.
        Vector v;
        __builtin_memcpy (&v, source, sizeof (v));
        return v;
    }

    template <typename Vector, typename Scalar>
    KFUZZ_LANE_INLINE void store (Scalar* destination, Vector v) noexcept
    {
        __builtin_memcpy (destination, &v, sizeof (v));
    }

    // The chain's one-pole low-pass: the state moves from the input back
    // towards its previous value by the coefficient.
    template <typename Float, typename Coefficient>
    KFUZZ_LANE_INLINE Float onePole (Float& state, Float input, Coefficient coefficient) noexcept
    {
        // A coefficient near 1 moves the state slowly: state 1, input 0 and 0.9 give 0.9. Callers
        // subtract the result from the input to get a high-pass. The coefficient may be a scalar
        // or hold one value per lane.
        state = input + (state - input) * coefficient;
        return state;
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float expand (Float d, float epsilon) noexcept
    {
        // Shrinks small values and leaves large ones nearly alone: with epsilon 0.016, 0.016
        // becomes 0.008 and 0.16 becomes about 0.145. A positive epsilon also keeps a zero input
        // from dividing zero by zero.
        const auto magnitude = absLanes (d);
        return (magnitude / (magnitude + epsilon)) * d;
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float germaniumSecondStage (Float w, float norm) noexcept
    {
        // Shared by the step and the rest point search, so both get the same value for the same
        // operating point.
        return tanhLanes (germaniumLanes (w) * 1.8f) / norm;
    }

    // Transposed direct form II, as KWeightingFilter::Stage.
    template <typename Double>
    KFUZZ_LANE_INLINE Double biquad (Double x, Double& s1, Double& s2, const double* c) noexcept
    {
        // The order matters: both states need the new y, and s1 takes the old s2 before that is
        // overwritten.
        const auto y = x * c[0] + s1;
        s1 = x * c[1] - y * c[3] + s2;
        s2 = x * c[2] - y * c[4];
        return y;
    }

    template <typename Double, unsigned long laneCount>
    KFUZZ_LANE_INLINE Double kWeighting (Double x, double (&states)[4][laneCount], const ProbeLaneSettings& settings) noexcept
    {
        // Rows 0 and 1 are the shelf's states, rows 2 and 3 those of the high-pass that follows
        // it.
        auto s0 = load<Double> (states[0]), s1 = load<Double> (states[1]);
        auto s2 = load<Double> (states[2]), s3 = load<Double> (states[3]);
        const auto y = biquad (biquad (x, s0, s1, settings.shelf), s2, s3, settings.highPass);
        store (states[0], s0);
        store (states[1], s1);
        store (states[2], s2);
        store (states[3], s3);
        return y;
    }

    template <FuzzMode mode, int lanes>
    KFUZZ_LANE_INLINE void stepLanes (ProbeLaneGroup<lanes>& group, typename LaneTypes<lanes>::Float x,
                                      double decimation) noexcept
    {
        using Float = typename LaneTypes<lanes>::Float;
        using Double = typename LaneTypes<lanes>::Double;
        const auto& c = group.settings;

        // Applied ahead of both curves, so the drive enters the chain twice.
        const auto k = load<Float> (group.driveRoot);
        auto inputLow = load<Float> (group.inputLowState);
        auto bias = load<Float> (group.biasState);
        auto dc = load<Float> (group.dcState);
        auto outputLow = load<Float> (group.outputLowState);

        const auto u = x - onePole (inputLow, x, c.inputLowCoeff);
        Float y;

        if constexpr (mode == FuzzMode::Germanium)
        {
            // With no input the curve sits at 0.23, where its value is firstCurveRest, so p is 0
            // in silence.
            const auto p = germaniumLanes (u * k + 0.23f) - c.firstCurveRest;
            const auto d = p - onePole (bias, p, c.biasCoeff);
            y = germaniumSecondStage (expand (d, 0.016f) * k * 1.5f + 0.115f, c.germaniumNorm);
        }
        else if constexpr (mode == FuzzMode::Silicon)
        {
            auto presence = load<Float> (group.presenceState);
            const auto p = siliconLanes (u * k + 0.14f) - c.firstCurveRest;
            const auto d = p - onePole (bias, p, c.biasCoeff);
            const auto h = siliconLanes (expand (d, 0.01f) * k * 1.5f + 0.07f);
            // Adds 0.6 of what the low-pass leaves out: a steady h passes unchanged, while fast
            // changes gain up to 1.6 times.
            y = h + (h - onePole (presence, h, c.presenceCoeff)) * 0.6f;
            store (group.presenceState, presence);
        }
        else
        {
            auto biasEnvelope = load<Float> (group.biasEnvelope);
            auto levelEnvelope = load<Float> (group.levelEnvelope);

            // Uses the envelope left by the previous step, so loud input pushes the operating
            // point down one step later: an envelope of 0.5 moves it from -0.22 to -0.49.
            const auto v = u * k + -0.22f - biasEnvelope * 0.54f;
            const auto q = maxLanes (v, Float {});
            // Each lane picks attack or release by comparing with its own envelope before the
            // update.
            onePole (biasEnvelope, q, select (q > biasEnvelope, splat<Float> (c.biasEnvAttack), splat<Float> (c.biasEnvRelease)));

            const auto p = tubeLanes (v) - c.firstCurveRest;
            const auto d = p - onePole (bias, p, c.biasCoeff);
            // The previous step's level lowers the second stage's drive: an envelope of 0.5
            // divides it by 1.3.
            const auto r = tubeLanes (d * k * 1.2f / (1.0f + levelEnvelope * 0.6f) + -0.2f) - c.secondCurveRest;
            const auto e = absLanes (r);
            onePole (levelEnvelope, e, select (e > levelEnvelope, splat<Float> (c.levelEnvAttack), splat<Float> (c.levelEnvRelease)));
            y = r * 1.3f;

            store (group.biasEnvelope, biasEnvelope);
            store (group.levelEnvelope, levelEnvelope);
        }

        const auto z = y - onePole (dc, y, c.dcCoeff);
        const auto out = onePole (outputLow, z, c.outputLowCoeff);

        store (group.inputLowState, inputLow);
        store (group.biasState, bias);
        store (group.dcState, dc);
        store (group.outputLowState, outputLow);

        // The tone control's dark branch and bright branch (input minus its
        // 1300 Hz low-pass), K-weighted in double.
        auto toneLow = load<Float> (group.toneLowState);
        auto toneHigh = load<Float> (group.toneHighState);
        const auto dark = onePole (toneLow, out, c.toneLowCoeff);
        const auto bright = out - onePole (toneHigh, out, c.toneHighCoeff);
        store (group.toneLowState, toneLow);
        store (group.toneHighState, toneHigh);

        const auto lk = kWeighting (__builtin_convertvector (dark, Double), group.lowWeighting, c);
        const auto hk = kWeighting (__builtin_convertvector (bright, Double), group.highWeighting, c);

        // Each step stands for decimation host samples, so its energy counts that many times. With
        // the cross sum, the energy of any blend a * dark + b * bright follows as a² low + 2ab
        // cross + b² high, without another run.
        store (group.windowLow, load<Double> (group.windowLow) + lk * lk * decimation);
        store (group.windowHigh, load<Double> (group.windowHigh) + hk * hk * decimation);
        store (group.windowCross, load<Double> (group.windowCross) + hk * lk * decimation);
    }

    void stepGridLanes (GridProbeLanes* groups, float input, double decimation) noexcept
    {
        // The three groups differ in mode and must come in this order.
        const auto x = splat<LaneTypes<GridProbeLanes::lanes>::Float> (input);
        stepLanes<FuzzMode::Germanium> (groups[0], x, decimation);
        stepLanes<FuzzMode::Silicon> (groups[1], x, decimation);
        stepLanes<FuzzMode::Tube> (groups[2], x, decimation);
    }

    void stepLiveLanes (LiveProbeLanes& group, float beforeEq, float afterEq, double decimation) noexcept
    {
        // The last two lanes only fill the vector and run on silence.
        const LaneTypes<LiveProbeLanes::lanes>::Float x { beforeEq, afterEq, 0.0f, 0.0f };

        switch (group.settings.mode)
        {
            case FuzzMode::Germanium: stepLanes<FuzzMode::Germanium> (group, x, decimation); break;
            case FuzzMode::Silicon:   stepLanes<FuzzMode::Silicon> (group, x, decimation); break;
            case FuzzMode::Tube:      stepLanes<FuzzMode::Tube> (group, x, decimation); break;
        }
    }

    void findRestPointLanes (ProbeLaneSettings& settings) noexcept
    {
        using Float = LaneTypes<4>::Float;

        // Read through volatile so that the compiler cannot fold the curves
        // at build time, perhaps rounded otherwise than the running code.
        volatile float operatingPoints[] { 0.23f, 0.115f, 0.14f, 0.07f, -0.22f, -0.2f, 1.8f };
        const auto at = [&] (int i) { return splat<Float> ((float) operatingPoints[i]); };

        // Cleared first, so a mode that leaves a value out doesn't keep one from an earlier mode.
        // The mode itself must already be set.
        settings.firstCurveRest = settings.secondCurveRest = 0.0f;
        settings.dcRest = settings.presenceRest = 0.0f;
        // All lanes hold the same value, so lane 0 suffices. It comes before the switch because
        // the Germanium case divides by it.
        settings.germaniumNorm = tanhLanes (at (6))[0];

        switch (settings.mode)
        {
            case FuzzMode::Germanium:
                settings.firstCurveRest = germaniumLanes (at (0))[0];
                // The second curve's rest is not subtracted in the step, so this is the offset
                // that y holds in silence.
                settings.dcRest = germaniumSecondStage (at (1), settings.germaniumNorm)[0];
                break;

            case FuzzMode::Silicon:
                settings.firstCurveRest = siliconLanes (at (2))[0];
                settings.dcRest = settings.presenceRest = siliconLanes (at (3))[0];
                break;

            case FuzzMode::Tube:
                settings.firstCurveRest = tubeLanes (at (4))[0];
                settings.secondCurveRest = tubeLanes (at (5))[0];
                break;
        }
    }

    constexpr ProbeLaneKernels thisTargetsKernels { stepGridLanes, stepLiveLanes, findRestPointLanes };
}
