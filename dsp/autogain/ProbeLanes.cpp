/*
 * Sets up lane groups for the vector probe code and picks the kernel table for an instruction set.
 * prepareProbeLanes clears a group, has resetProbeLaneModels load the model's coefficients and
 * rest values, then adds the tone and weighting coefficients; the drives must be set afterwards,
 * since the clearing zeroes them. resetProbeLaneModels also runs alone, to change the live group's
 * type without disturbing its drives.
 */
#include "dsp/autogain/ProbeLanes.h"

#include "dsp/fuzz/FuzzModel.h"
#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/tone/ToneControl.h"
#include "dsp/simd/SimdTargets.h"

#include <cmath>

KFUZZ_FOR_EACH_SIMD_NS (KFUZZ_DECLARE_IN_NS, extern const ProbeLaneKernels probeLaneKernels;)

namespace
{
    template <typename Value>
    void copyCoefficients (const KWeightingFilter::Stage& stage, Value (&destination)[5]) noexcept
    {
        // The kernels' biquad reads the array by position, so this order must match its c[0] to
        // c[4].
        destination[0] = (Value) stage.b0;
        destination[1] = (Value) stage.b1;
        destination[2] = (Value) stage.b2;
        destination[3] = (Value) stage.a1;
        destination[4] = (Value) stage.a2;
    }
}

template <int numLanes>
void resetProbeLaneModels (ProbeLaneGroup<numLanes>& group, FuzzMode mode, double probeRate,
                           const ProbeLaneKernels& kernels) noexcept
{
    // The coefficients come from the model itself, so the lanes cannot
    // drift from its corner tables.
    FuzzModel model;
    model.prepare (mode, probeRate);

    auto& s = group.settings;
    s.mode = mode;
    s.inputLowCoeff = model.inputLowCoeff;
    s.biasCoeff = model.biasCoeff;
    s.dcCoeff = model.dcCoeff;
    s.outputLowCoeff = model.outputLowCoeff;
    s.presenceCoeff = model.presenceCoeff;
    s.biasEnvAttack = model.biasEnvAttack;
    s.biasEnvRelease = model.biasEnvRelease;
    s.levelEnvAttack = model.levelEnvAttack;
    s.levelEnvRelease = model.levelEnvRelease;
    // Needs s.mode set first, since that chooses the curves. The lane count selects the register
    // width, so the rest values round as the running steps do.
    kernels.findRestPoint (s, numLanes);

    for (int i = 0; i < numLanes; ++i)
    {
        group.inputLowState[i] = group.biasState[i] = group.outputLowState[i] = 0.0f;
        // Held relative to dcRest and presenceRest, so 0 means already settled at the operating
        // point and silence causes no jump at the start.
        group.dcOffset[i] = group.presenceOffset[i] = 0.0f;
        group.biasEnvelope[i] = group.levelEnvelope[i] = 0.0f;
    }
}

template <int numLanes>
void prepareProbeLanes (ProbeLaneGroup<numLanes>& group, FuzzMode mode, double probeRate,
                        const ProbeLaneKernels& kernels) noexcept
{
    group = ProbeLaneGroup<numLanes>();
    resetProbeLaneModels (group, mode, probeRate, kernels);

    group.settings.toneLowCoeff = ToneControl::darkCoefficient (probeRate);
    group.settings.toneHighCoeff = ToneControl::brightCoefficient (probeRate);

    KWeightingFilter weighting;
    weighting.prepare (probeRate);
    copyCoefficients (weighting.getShelf(), group.settings.shelf);
    copyCoefficients (weighting.getHighPass(), group.settings.highPass);
}

// The steps multiply by this root before each of the two curves, so a gain of 400 acts as 20
// twice. driveGain must not be negative, or the root is NaN.
template <int numLanes>
void setProbeLaneDrive (ProbeLaneGroup<numLanes>& group, int lane, float driveGain) noexcept
{
    // Taken once here instead of at every step as the scalar model does;
    // the same correctly rounded float.
    group.driveRoot[lane] = std::sqrt (driveGain);
}

// The template bodies are visible in this file alone, so a new group size used elsewhere needs its
// own lines here to link.
template void prepareProbeLanes (GridProbeLanes&, FuzzMode, double, const ProbeLaneKernels&) noexcept;
template void prepareProbeLanes (LiveProbeLanes&, FuzzMode, double, const ProbeLaneKernels&) noexcept;
template void resetProbeLaneModels (LiveProbeLanes&, FuzzMode, double, const ProbeLaneKernels&) noexcept;
template void setProbeLaneDrive (GridProbeLanes&, int, float) noexcept;
template void setProbeLaneDrive (LiveProbeLanes&, int, float) noexcept;

// The tables have static lifetime, so LoudnessProbeBank can keep the returned pointer for as long
// as it runs.
const ProbeLaneKernels* probeLaneKernelsFor (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::sse2:      return &simd_sse2::probeLaneKernels;
        case SimdTarget::avx2:      return &simd_avx2::probeLaneKernels;
        case SimdTarget::avx512:    return &simd_avx512::probeLaneKernels;
        case SimdTarget::reference: break;
    }

    return nullptr;
}
