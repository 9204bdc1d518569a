/*
 * Sets up the tone filters and turns a tone value into their two blend weights.
 */
#include "dsp/tone/ToneControl.h"
#include "dsp/common/OnePole.h"

#include <juce_core/juce_core.h>

#include <cmath>

void ToneControl::prepare (double sampleRate) noexcept
{
    toneLowCoeff = darkCoefficient (sampleRate);
    toneHighCoeff = brightCoefficient (sampleRate);
    toneLowState = {};
    toneHighState = {};
    weightsValid = false;
}

void ToneControl::computeWeights (float tone) noexcept
{
    constexpr float halfPi = 1.5707964f;
    // Tone 0 gives weights 0.75 and 0, tone 1 about 0 and 3; negative tones would give NaN.
    const auto theta = halfPi * std::pow (tone, 1.32f);
    toneLowWeight = 0.75f * std::cos (theta);
    toneHighWeight = 3.0f * std::sin (theta);
    weightsTone = tone;
    weightsValid = true;
}
