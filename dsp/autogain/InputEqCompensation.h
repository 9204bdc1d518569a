#pragma once

#include "dsp/autogain/GainLaw.h"
#include "dsp/autogain/LoudnessProbeBank.h"
#include "dsp/autogain/LoudnessStatistics.h"

// What the input EQ does to the auto gain. Two live probes of the present
// fuzz setting run on the input before and after the EQ; their ratio says how
// much louder the EQ makes the fuzz. The on/off fade applies that ratio in
// step with the fade; a move of the EQ's knobs with the EQ on is compensated
// by how far the ratio has moved since the move began.
class InputEqCompensation
{
public:
    // The estimator's parts this one moves.
    struct Shared
    {
        LoudnessProbeBank& probes;
        LoudnessStatistics& stats;
        GainLaw& gain;
    };

    // Live probes off, no move being followed.
    void prepare() noexcept;

    // The input EQ's side of the latest host sample: its on/off fade and
    // whether it has any gain away from 0 dB.
    void noteFade (float eqFade) noexcept { eqAmount = eqFade; }
    void noteActive (bool eqActive) noexcept { inputEqActive = eqActive; }

    bool isLiveEnabled() const noexcept { return liveEnabled; }

    // Once per sub-block in which the input EQ's settings moved.
    void noteInputEqChange (bool inputEqOn, const Shared& shared) noexcept;

    // At each statistics update, after the prediction for the new setting,
    // dt seconds after the last one.
    void update (int mode, float fuzz, float c, float d, double dt, double probeRate, const Shared& shared) noexcept;

    // The live probes' slow averages take the window (while there is signal
    // and they run); their windows start afresh.
    void averageLiveWindow (bool go, double numSamples, double dt, LoudnessProbeBank& probes) noexcept;

private:
    bool startFollowingEqMove (const Shared& shared) noexcept;
    void followEqMove (int mode, float fuzz, float c, float d, double dt, const Shared& shared) noexcept;
    void applyEqMoveStep (double ratio, const Shared& shared) noexcept;

    double liveAge = 0.0;
    float liveFuzz = -1.0f;
    float eqAmount = -1.0f, prevEqAmount = -1.0f;
    int liveMode = 0;
    bool liveEnabled = false, inputEqActive = false;

    // A move of the input EQ's knobs, compensated by the change of the live
    // probes' ratio since the move: the ratio before it, the part already
    // applied, and the time until the EQ's glide is over.
    ToneEnergies eqMoveBeforePre, eqMoveBeforePost;
    double eqMoveApplied = 1.0, eqMoveSettle = 0.0, eqMoveSlowAge = 0.0;
    float eqMoveFuzz = 0.0f;
    int eqMoveMode = 0;
    bool followingEqMove = false, eqMoveFromFlat = false;
};
