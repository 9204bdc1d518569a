#pragma once

#include "dsp/autogain/AutoGainEstimator.h"

#include <algorithm>
#include <cmath>

// The auto gain estimator one host sample at a time: the plain statement of
// what processBlock() computes for a run, which the tests hold it to bit for
// bit, and the form the estimator's own tests drive sample by sample.
struct PerSampleAutoGainEstimator : AutoGainEstimator
{
    // The input EQ's side of one sample: the mono input before and after the
    // EQ, the EQ's on/off fade and whether it has any gain away from 0 dB.
    void addInputAnalysis (float dryMono, float eqMono, float eqFade, bool eqActive) noexcept
    {
        dryMonoSum += dryMono;
        eqMonoSum += eqMono;
        eqCompensation.noteFade (eqFade);
        eqCompensation.noteActive (eqActive);
    }

    // One host sample: dry and toned wet samples of numChannels channels, the
    // mono fuzz input, and the settings the wet signal was made with. Returns
    // the makeup gain for the wet signal.
    float processSample (const float* dry, const float* wet, float fuzzInput, int numChannels,
                         int mode, float fuzz, float toneLowWeight, float toneHighWeight) noexcept
    {
        const auto n = std::clamp (numChannels, 1, maxChannels);
        meter.addSample (dry, wet, n);

        float dryMax = 0.0f, wetMax = 0.0f;

        for (int ch = 0; ch < n; ++ch)
        {
            dryMax = std::max (dryMax, std::abs (dry[ch]));
            wetMax = std::max (wetMax, std::abs (wet[ch]));
        }

        decimationCount += 1;
        fuzzInputSum += fuzzInput;

        if (decimationCount >= decimation)
            stepProbes();

        gainLaw.notePeaks (dryMax, wetMax);

        if (meter.windowSamples() >= samplesPerUpdate)
            update (mode, fuzz, toneLowWeight, toneHighWeight);

        return gainLaw.glide();
    }
};
