/*
 * Runs one scalar probe: each step drives the fuzz model, splits its output into a dark and a
 * bright branch, weights both and adds their energies to the window.
 */
#include "dsp/autogain/LoudnessProbe.h"

#include "dsp/common/OnePole.h"
#include "dsp/tone/ToneControl.h"

void LoudnessProbe::prepare (FuzzMode mode, double probeRate) noexcept
{
    *this = LoudnessProbe();
    // The reset above also zeroes driveGain, so the drive has to be set after prepare.
    model.prepare (mode, probeRate);

    // The tone control's corners, so the probe hears what the listener hears.
    toneLowCoeff = ToneControl::darkCoefficient (probeRate);
    toneHighCoeff = ToneControl::brightCoefficient (probeRate);
    lowWeighting.prepare (probeRate);
    highWeighting.prepare (probeRate);
}

void LoudnessProbe::step (float input, int decimation) noexcept
{
    const auto y = model.processSample (input, driveGain);

    const auto lk = lowWeighting.processSample (OnePole::process (toneLowState, y, toneLowCoeff));
    OnePole::process (toneHighState, y, toneHighCoeff);
    const auto hk = highWeighting.processSample (y - toneHighState);

    // Scaled by decimation so that dividing by host samples gives a mean: at 4, eight steps of lk
    // = 0.5 sum to 8, and 8 / 32 = 0.25.
    window.low += lk * lk * decimation;
    window.high += hk * hk * decimation;
    window.cross += hk * lk * decimation;
}
