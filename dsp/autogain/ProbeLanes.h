#pragma once

#include "dsp/fuzz/FuzzMode.h"
#include "dsp/simd/SimdTarget.h"

// Several loudness probes of one fuzz type as structure-of-arrays state: one
// lane per probe, all lanes stepped together by the same vector code. The
// settings are shared by the lanes; only the drive and the states differ.
struct ProbeLaneSettings
{
    FuzzMode mode = FuzzMode::Germanium;
    float inputLowCoeff = 0.0f, biasCoeff = 0.0f, dcCoeff = 0.0f, outputLowCoeff = 0.0f, presenceCoeff = 0.0f;
    float biasEnvAttack = 0.0f, biasEnvRelease = 0.0f, levelEnvAttack = 0.0f, levelEnvRelease = 0.0f;
    float toneLowCoeff = 0.0f, toneHighCoeff = 0.0f;

    // The curves' values at the operating points, from the lanes' own
    // curves, so that silence in is exactly 0 out.
    float firstCurveRest = 0.0f, secondCurveRest = 0.0f;
    float dcRest = 0.0f, presenceRest = 0.0f;
    float germaniumNormReciprocal = 1.0f;   // 1 / tanh (1.8)

    // K-weighting stages as b0, b1, b2, a1, a2: the shelf in float, the
    // high-pass, whose poles sit near 1, in double.
    float shelf[5] {};
    double highPass[5] {};
};

template <int numLanes>
struct ProbeLaneGroup
{
    static constexpr int lanes = numLanes;
    static constexpr auto size = (unsigned long) numLanes;

    ProbeLaneSettings settings;
    alignas (64) float driveRoot[size] {};   // square root of the drive gain
    alignas (64) float inputLowState[size] {};
    alignas (64) float biasState[size] {};
    alignas (64) float outputLowState[size] {};

    // The DC blocker's and the presence filter's states as offsets from
    // their rest values, as in FuzzModel, so that they decay to exactly 0.
    alignas (64) float dcOffset[size] {};
    alignas (64) float presenceOffset[size] {};
    alignas (64) float biasEnvelope[size] {};
    alignas (64) float levelEnvelope[size] {};

    // The K-weighting of the model output, its shelf in float and its
    // high-pass in double, and the tone control's two low-passes after it
    // in double: all are linear, so weighting once before the tone split
    // gives the weighted dark and bright branches that weighting each
    // branch would.
    alignas (64) float shelfState[2][size] {};
    alignas (64) double highPassState[2][size] {};
    alignas (64) double toneLowState[size] {};
    alignas (64) double toneHighState[size] {};

    // Sums over the current 32-sample window.
    alignas (64) double windowLow[size] {};
    alignas (64) double windowHigh[size] {};
    alignas (64) double windowCross[size] {};
};

// Six grid points of one fuzz type and two spare lanes.
using GridProbeLanes = ProbeLaneGroup<8>;
// The probes before and after the input EQ, and two spare lanes.
using LiveProbeLanes = ProbeLaneGroup<4>;

// One instruction set's probe code, picked once at prepare.
struct ProbeLaneKernels
{
    // One step of the three fuzz types' grid lanes (in FuzzMode order), all
    // fed the same input, and unless live is nullptr of the live lanes in
    // their group's fuzz type: lane 0 fed the input before the input EQ,
    // lane 1 the input after it. Each step stands for `decimation` host
    // samples.
    void (*step) (GridProbeLanes* grid, LiveProbeLanes* live, float input, float beforeEq, float afterEq,
                  double decimation) noexcept;

    // Fills the rest values of settings.mode with this code's own curves,
    // as they run for a group of groupLanes lanes.
    void (*findRestPoint) (ProbeLaneSettings& settings, int groupLanes) noexcept;
};

// nullptr for the reference target, which runs the scalar probes instead.
const ProbeLaneKernels* probeLaneKernelsFor (SimdTarget target) noexcept;

// Clears a group and prepares every lane's model for a fuzz type at the
// probe rate, with the tone control's corners and the K-weighting; the
// drives stay 0 until set.
template <int numLanes>
void prepareProbeLanes (ProbeLaneGroup<numLanes>& group, FuzzMode mode, double probeRate,
                        const ProbeLaneKernels& kernels) noexcept;

// Puts every lane's fuzz model at the rest point of a type, leaving the
// tone and weighting states and the window sums alone.
template <int numLanes>
void resetProbeLaneModels (ProbeLaneGroup<numLanes>& group, FuzzMode mode, double probeRate,
                           const ProbeLaneKernels& kernels) noexcept;

template <int numLanes>
void setProbeLaneDrive (ProbeLaneGroup<numLanes>& group, int lane, float driveGain) noexcept;
