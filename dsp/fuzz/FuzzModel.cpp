/*
 * Runs one channel of fuzz a sample at a time, in three variants that share a frame: a high-pass,
 * a pair of curves chosen by the mode, a DC blocker and a closing low-pass. prepare must run
 * first, since it designs the filters and stores what the curves give for silence. processSample
 * subtracts those rest values, so its filters work on deviations from rest. Both functions switch
 * on the stored mode, so a change to one mode's signal path needs the matching change to its rest
 * values.
 */
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/common/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct ModeCorners
    {
        double inputHighPass, bias, outputLowPass;
    };

    // Indexed by FuzzMode.
    constexpr ModeCorners corners[] = {
        { 90.0, 40.0, 6000.0 },     // Germanium
        { 220.0, 130.0, 11000.0 },  // Silicon
        { 60.0, 30.0, 6500.0 }      // Tube
    };

    constexpr double dcBlockerHz = 15.0;
    constexpr double presenceHz = 1800.0;

    using namespace FuzzConstants;

    // |d| / (|d| + epsilon): signals far below epsilon are scaled down by
    // about |d| / epsilon, signals far above pass at unity.
    inline float expand (float d, float epsilon) noexcept
    {
        // At |d| = epsilon the factor is 0.5, at 3 epsilon it is 0.75. d itself carries the sign,
        // and a positive epsilon keeps the division defined at d = 0.
        const auto magnitude = std::abs (d);
        return (magnitude / (magnitude + epsilon)) * d;
    }

    inline float germaniumSecondStage (float w) noexcept
    {
        // Dividing by the tanh of the drive maps a curve value of 1 back to 1, so the drive
        // changes the bend without moving that point.
        return std::tanh (germaniumSecondDrive * germaniumCurve (w)) / std::tanh (germaniumSecondDrive);
    }
}

void FuzzModel::prepare (FuzzMode newMode, double sampleRate) noexcept
{
    mode = newMode;
    const auto& corner = corners[(int) mode];

    inputLowCoeff = OnePole::coefficientForFrequency (corner.inputHighPass, sampleRate);
    biasCoeff = OnePole::coefficientForFrequency (corner.bias, sampleRate);
    dcCoeff = OnePole::coefficientForFrequency (dcBlockerHz, sampleRate);
    outputLowCoeff = OnePole::coefficientForFrequency (corner.outputLowPass, sampleRate);
    presenceCoeff = OnePole::coefficientForFrequency (presenceHz, sampleRate);
    biasEnvAttack = OnePole::coefficientForTime (0.0005, sampleRate);
    biasEnvRelease = OnePole::coefficientForTime (0.08, sampleRate);
    levelEnvAttack = OnePole::coefficientForTime (0.02, sampleRate);
    levelEnvRelease = OnePole::coefficientForTime (0.25, sampleRate);

    inputLowState = biasState = outputLowState = 0.0f;
    dcRest = dcOffset = presenceRest = presenceOffset = 0.0f;
    biasEnvelope = levelEnvelope = 0.0f;
    levelDivisorReciprocal = 1.0f;
    secondCurveRest = 0.0f;

    // The DC blocker rests at the model's silent output before it, so that
    // silence in is exactly 0 out from the first sample.
    switch (mode)
    {
        case FuzzMode::Germanium:
            firstCurveRest = germaniumCurve (germaniumFirstOffset);
            dcRest = germaniumSecondStage (germaniumSecondOffset);
            break;

        case FuzzMode::Silicon:
            firstCurveRest = siliconCurve (siliconFirstOffset);
            // At rest the presence step adds nothing, so y equals the second curve's value and
            // both filters share one rest value.
            dcRest = presenceRest = siliconCurve (siliconSecondOffset);
            break;

        case FuzzMode::Tube:
            firstCurveRest = tubeCurve (tubeFirstOffset);
            // dcRest stays 0 here, unlike in the other modes: processSample already takes
            // secondCurveRest off the second curve, so y is a deviation before it meets the DC
            // blocker.
            secondCurveRest = tubeCurve (tubeSecondOffset);
            break;
    }
}

float FuzzModel::processSample (float x, float driveGain) noexcept
{
    // k is applied once before each curve, so that the two together make up the full drive: a
    // driveGain of 100 gives k = 10, and 10 * 10 is 100 again.
    const auto k = std::sqrt (driveGain);
    const auto u = x - OnePole::process (inputLowState, x, inputLowCoeff);
    float y = 0.0f;

    switch (mode)
    {
        case FuzzMode::Germanium:
        {
            const auto p = germaniumCurve (u * k + germaniumFirstOffset) - firstCurveRest;
            const auto d = p - OnePole::process (biasState, p, biasCoeff);
            const auto w = expand (d, germaniumExpander) * k * germaniumInterstageGain + germaniumSecondOffset;
            y = germaniumSecondStage (w);
            break;
        }

        case FuzzMode::Silicon:
        {
            const auto p = siliconCurve (u * k + siliconFirstOffset) - firstCurveRest;
            const auto d = p - OnePole::process (biasState, p, biasCoeff);
            const auto h = siliconCurve (expand (d, siliconExpander) * k * siliconInterstageGain + siliconSecondOffset);
            const auto fromRest = h - presenceRest;
            // What the low-pass leaves over lies mainly above presenceHz, so the highs are lifted.
            // Feeding the filter fromRest keeps its state at 0 in silence.
            y = h + siliconPresenceAmount * (fromRest - OnePole::process (presenceOffset, fromRest, presenceCoeff));
            break;
        }

        case FuzzMode::Tube:
        {
            // The bias envelope of the previous sample pulls the operating
            // point down while the playing is loud.
            const auto v = u * k + tubeFirstOffset - tubeBiasPull * biasEnvelope;
            // Only the positive half charges the envelope. v already contains the pull, so the
            // loop restrains itself: a larger envelope lowers the next v.
            const auto q = std::max (v, 0.0f);
            OnePole::process (biasEnvelope, q, q > biasEnvelope ? biasEnvAttack : biasEnvRelease);

            const auto p = tubeCurve (v) - firstCurveRest;
            const auto d = p - OnePole::process (biasState, p, biasCoeff);

            // Likewise the level envelope of the previous sample lowers the
            // second stage's gain.
            const auto r = tubeCurve (d * k * tubeSecondGain / (1.0f + tubeLevelCompression * levelEnvelope) + tubeSecondOffset) - secondCurveRest;
            // Rectified, so both half-waves count. The envelope rises with a 20 ms time and falls
            // with 250 ms.
            const auto e = std::abs (r);
            OnePole::process (levelEnvelope, e, e > levelEnvelope ? levelEnvAttack : levelEnvRelease);

            y = tubeOutputGain * r;
            break;
        }
    }

    const auto fromRest = y - dcRest;
    const auto z = fromRest - OnePole::process (dcOffset, fromRest, dcCoeff);
    return OnePole::process (outputLowState, z, outputLowCoeff);
}
