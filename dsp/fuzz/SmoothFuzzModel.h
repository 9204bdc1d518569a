#pragma once

#include "dsp/fuzz/CurveAntiderivative.h"
#include "dsp/fuzz/FuzzMode.h"

// One channel of the Germanium or Silicon fuzz for the high quality: the
// steps of FuzzModel, with each curve and the small-signal expander averaged
// between neighbouring samples through its antiderivative (CurveAntiderivative),
// in double precision. Run at 16 times the host rate. Tube stays with
// FuzzModel: its soft curves alias little once the rate is high enough.
struct SmoothFuzzModel
{
    // Germanium or Silicon; coefficients for the rate, states at the rest
    // point (silence in gives exactly 0 out).
    void prepare (FuzzMode newMode, double sampleRate) noexcept;

    // driveRoot: the square root of the linear drive gain.
    float processSample (float x, double driveRoot) noexcept;

    FuzzMode mode = FuzzMode::Germanium;
    double inputLowCoeff = 0.0, inputLowState = 0.0;
    double biasCoeff = 0.0, biasState = 0.0;
    double dcCoeff = 0.0, dcRest = 0.0, dcOffset = 0.0;
    double outputLowCoeff = 0.0, outputLowState = 0.0;
    double presenceCoeff = 0.0, presenceRest = 0.0, presenceOffset = 0.0;
    double firstCurveRest = 0.0;

    // The previous sample's input to each averaged step.
    CurveAntiderivative::Point firstInput, secondInput;
    double expanderInput = 0.0;
    const CurveAntiderivative* first = nullptr;
    const CurveAntiderivative* second = nullptr;
};
