#pragma once

#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/fuzz/FuzzMode.h"

// One channel of fuzz: input high-pass, a first curve, a slow low-pass taken
// away again, a small-signal expander, a second curve, the mode's finishing
// step, a DC blocker and an output low-pass. A plain value type, so the
// loudness estimator can run copies of it at its own rate.
struct FuzzModel
{
    // Stores the mode, designs every coefficient for the rate and puts the
    // states at the rest point, where silence in gives exactly 0 out.
    void prepare (FuzzMode newMode, double sampleRate) noexcept;

    // driveGain: linear, at least 0 (see fuzzDriveGain).
    float processSample (float x, float driveGain) noexcept;

    FuzzMode mode = FuzzMode::Germanium;
    float inputLowCoeff = 0.0f, inputLowState = 0.0f;
    float biasCoeff = 0.0f, biasState = 0.0f;
    float outputLowCoeff = 0.0f, outputLowState = 0.0f;

    // The DC blocker's and the presence filter's states are kept as offsets
    // from their rest values (the filter input for a silent model input).
    // An absolute float state near 0.2 stalls about 1e-5 short of its input
    // once each step is below half a rounding; an offset decays to 0, so
    // silence after sound comes out as exactly 0.
    float dcCoeff = 0.0f, dcRest = 0.0f, dcOffset = 0.0f;
    float presenceCoeff = 0.0f, presenceRest = 0.0f, presenceOffset = 0.0f;
    float biasEnvAttack = 0.0f, biasEnvRelease = 0.0f;
    float levelEnvAttack = 0.0f, levelEnvRelease = 0.0f;
    float biasEnvelope = 0.0f;
    float levelEnvelope = 0.0f;

    // The vector Tube loop's reciprocal of the second stage's divisor
    // 1 + 0.6 levelEnvelope, refined by one Newton step a sample: the level
    // envelope moves little from one sample to the next. 1 at rest.
    float levelDivisorReciprocal = 1.0f;

    // The curves' values at the mode's operating points, evaluated once by
    // the same code as the signal so that they cancel it exactly.
    float firstCurveRest = 0.0f;
    float secondCurveRest = 0.0f;
};
