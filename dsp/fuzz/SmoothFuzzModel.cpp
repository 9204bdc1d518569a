/*
 * Computes the Germanium and Silicon fuzz with each nonlinear step replaced by its mean over the
 * stretch from the previous input to the present one, which reduces aliasing. Besides its filter
 * states the model therefore carries the last input of the first curve, the expander and the
 * second curve. prepare picks the antiderivatives and measures their rest values; it has to run
 * before processSample, which follows those pointers.
 */
#include "dsp/fuzz/SmoothFuzzModel.h"
#include "dsp/fuzz/CurveAntiderivative.h"
#include "dsp/fuzz/FuzzConstants.h"

#include <cmath>

namespace
{
    using namespace FuzzConstants;

    struct ModeShape
    {
        double inputHighPass, bias, outputLowPass, firstOffset, expander, secondOffset;
    };

    // The corner frequencies match the table in FuzzModel.cpp; a change to one belongs in the
    // other too, or the two qualities drift apart in tone.
    constexpr ModeShape germaniumShape { 90.0, 40.0, 6000.0, germaniumFirstOffset, germaniumExpander,
                                         germaniumSecondOffset };
    constexpr ModeShape siliconShape { 220.0, 130.0, 11000.0, siliconFirstOffset, siliconExpander,
                                       siliconSecondOffset };

    const ModeShape& shapeOf (FuzzMode mode) noexcept
    {
        return mode == FuzzMode::Silicon ? siliconShape : germaniumShape;
    }

    double coefficient (double frequency, double rate) noexcept
    {
        // The share of the old state kept per sample: 15 Hz at a rate of 768000 Hz gives about
        // 0.99988, so a step covers only about 0.00012 of the distance to the input.
        return std::exp (-2.0 * 3.14159265358979323846 * frequency / rate);
    }

    double lowPass (double& state, double input, double coeff) noexcept
    {
        state = input + (state - input) * coeff;
        return state;
    }
}

void SmoothFuzzModel::prepare (FuzzMode newMode, double sampleRate) noexcept
{
    // Any mode but Silicon is stored as Germanium, in agreement with shapeOf.
    mode = newMode == FuzzMode::Silicon ? FuzzMode::Silicon : FuzzMode::Germanium;
    const auto& shape = shapeOf (mode);
    inputLowCoeff = coefficient (shape.inputHighPass, sampleRate);
    biasCoeff = coefficient (shape.bias, sampleRate);
    dcCoeff = coefficient (15.0, sampleRate);
    outputLowCoeff = coefficient (shape.outputLowPass, sampleRate);
    presenceCoeff = coefficient (1800.0, sampleRate);

    inputLowState = biasState = outputLowState = dcOffset = presenceOffset = 0.0;

    // The operating points, through the same calls as the signal takes, so
    // that silence cancels exactly.
    first = mode == FuzzMode::Silicon ? &siliconAntiderivative() : &germaniumAntiderivative();
    second = mode == FuzzMode::Silicon ? &siliconAntiderivative() : &germaniumSecondStageAntiderivative();
    firstInput = first->pointAt (shape.firstOffset);
    expanderInput = 0.0;
    secondInput = second->pointAt (shape.secondOffset);
    // Copies go to meanFrom, so the stored points still sit at the rest input when the first
    // sample arrives.
    auto firstRestPoint = firstInput, secondRestPoint = secondInput;
    firstCurveRest = first->meanFrom (firstRestPoint, shape.firstOffset);
    dcRest = second->meanFrom (secondRestPoint, shape.secondOffset);
    presenceRest = mode == FuzzMode::Silicon ? dcRest : 0.0;
}

float SmoothFuzzModel::processSample (float x, double k) noexcept
{
    const auto& shape = shapeOf (mode);
    const auto silicon = mode == FuzzMode::Silicon;

    const auto input = (double) x;
    const auto u = input - lowPass (inputLowState, input, inputLowCoeff);

    const auto a = u * k + shape.firstOffset;
    const auto p = first->meanFrom (firstInput, a) - firstCurveRest;

    const auto d = p - lowPass (biasState, p, biasCoeff);
    const auto e = expanderMean (expanderInput, d, shape.expander);
    // Carried on by hand, because expanderMean works on plain numbers; the curves' points are left
    // to meanFrom.
    expanderInput = d;

    const auto w = e * k * 1.5 + shape.secondOffset;
    auto y = second->meanFrom (secondInput, w);

    if (silicon)
    {
        const auto fromRest = y - presenceRest;
        y += 0.6 * (fromRest - lowPass (presenceOffset, fromRest, presenceCoeff));
    }

    const auto fromRest = y - dcRest;
    const auto z = fromRest - lowPass (dcOffset, fromRest, dcCoeff);
    // The steps stay in double up to here, and only the result is rounded to float.
    return (float) lowPass (outputLowState, z, outputLowCoeff);
}
