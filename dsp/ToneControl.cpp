/*
 * Splits each sample into a low-passed and a high-passed part and mixes them by weights derived
 * from the tone; prepare sets the coefficients the samples need.
 */
#include "dsp/ToneControl.h"
#include "dsp/OnePole.h"

#include <juce_core/juce_core.h>

#include <cmath>

void ToneControl::prepare (double sampleRate) noexcept
{
    toneLowCoeff = OnePole::coefficientForFrequency (650.0, sampleRate);
    toneHighCoeff = OnePole::coefficientForFrequency (1300.0, sampleRate);
    toneLowState = {};
    toneHighState = {};
    weightsValid = false;
}

void ToneControl::setTone (float tone) noexcept
{
    if (weightsValid && juce::exactlyEqual (tone, weightsTone))
        return;

    constexpr float halfPi = 1.5707964f;
    // Tone 0 gives weights 0.75 and 0, tone 0.5 about 0.61 and 1.76, tone 1 about 0 and 3. A
    // negative tone would make the power NaN.
    const auto theta = halfPi * std::pow (tone, 1.32f);
    toneLowWeight = 0.75f * std::cos (theta);
    toneHighWeight = 3.0f * std::sin (theta);
    weightsTone = tone;
    weightsValid = true;
}

float ToneControl::processSample (int channel, float x) noexcept
{
    const auto low = OnePole::process (toneLowState[(size_t) channel], x, toneLowCoeff);
    const auto high = x - OnePole::process (toneHighState[(size_t) channel], x, toneHighCoeff);
    return toneLowWeight * low + toneHighWeight * high;
}
