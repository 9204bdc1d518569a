#pragma once

#include "dsp/simd/SimdTarget.h"

// Each target's curve kernels over plain arrays, for the accuracy tests and
// the benchmark. The audio path calls the kernels inline instead.
using CurveEvaluator = void (*) (const float* input, float* output, int numValues);

struct CurveKernelTable
{
    CurveEvaluator tanh, exp, log, siliconKnee, sqrt;
    CurveEvaluator germanium, silicon, tube;

    // The Tube curve past its second operating point, as the level
    // envelope's loop takes it: tube (a - 0.2).
    CurveEvaluator tubePastSecondOffset;

    // tanh from its rational form alone, for arguments within 7.9.
    CurveEvaluator tanhWithinReach;

    // The probes' forms: tanh from the rational form at any argument, the
    // Germanium curve through it, and the Tube curve past its first
    // operating point, tube (a - 0.22).
    CurveEvaluator tanhClamped, germaniumRational, tubePastFirstOffset;

    // The forms that compute only the branches some lane of a register
    // takes, in pairs of registers as the fuzz models run them; bit for bit
    // the same as the above.
    CurveEvaluator tanhTaken, siliconKneeTaken, germaniumTaken, siliconTaken;
};

// nullptr for the reference target, which has no kernels of its own.
const CurveKernelTable* curveKernelsFor (SimdTarget target) noexcept;
