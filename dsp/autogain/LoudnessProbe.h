#pragma once

#include "dsp/fuzz/FuzzModel.h"
#include "dsp/autogain/KWeightingFilter.h"

// K-weighted energies of the tone control's dark branch, its bright branch
// and their product. Because the tone control is a linear blend of the two,
// these three give the energy of the toned signal for any pair of weights.
struct ToneEnergies
{
    double low = 0.0;
    double high = 0.0;
    double cross = 0.0;

    double toned (double darkWeight, double brightWeight) const noexcept
    {
        return brightWeight * brightWeight * high + darkWeight * darkWeight * low
             + 2.0 * darkWeight * brightWeight * cross;
    }

    void moveTowards (const ToneEnergies& windowSums, double numSamples, double weight) noexcept
    {
        low += (windowSums.low / numSamples - low) * weight;
        high += (windowSums.high / numSamples - high) * weight;
        cross += (windowSums.cross / numSamples - cross) * weight;
    }

    void setFrom (const ToneEnergies& windowSums, double numSamples) noexcept
    {
        low = windowSums.low / numSamples;
        high = windowSums.high / numSamples;
        cross = windowSums.cross / numSamples;
    }

    void scale (double ratio) noexcept
    {
        low *= ratio;
        high *= ratio;
        cross *= ratio;
    }
};

// A copy of the fuzz model at a fixed setting, run at the decimated probe
// rate, that measures how loud its output is through both tone branches.
struct LoudnessProbe
{
    FuzzModel model;
    float toneLowCoeff = 0.0f, toneLowState = 0.0f;
    float toneHighCoeff = 0.0f, toneHighState = 0.0f;
    KWeightingFilter lowWeighting, highWeighting;
    float driveGain = 0.0f;
    ToneEnergies window; // sums over the current 32-sample window

    // Clears everything and puts the model at its rest point for the mode.
    void prepare (FuzzMode mode, double probeRate) noexcept;

    // One probe-rate step; each step stands for `decimation` host samples.
    void step (float input, int decimation) noexcept;
};
