#include "dsp/autogain/InputEqCompensation.h"

#include "dsp/fuzz/FuzzCurves.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    // A knob move of the input EQ glides to within 0.2 % in about 50 ms.
    // Until then the live probes average over the last 10 ms, so the gain
    // moves with the glide; afterwards over all the time since, and once
    // that is a second the slow path takes over. The first 5 ms are too
    // few to go by.
    constexpr double eqGlideTime = 0.05;
    constexpr double eqGlideAverage = 0.01;
    constexpr double eqFirstEstimate = 0.005;
    constexpr double eqHandOverAge = 1.0;
    constexpr double liveEnergyFloor = 1.0e-14;

    bool differs (float a, float b) noexcept
    {
        return ! juce::exactlyEqual (a, b);
    }

    // The wet statistics and the grid probes move with a compensation, so
    // the slow path agrees with the new gain.
    void scaleWet (double ratio, const InputEqCompensation::Shared& shared) noexcept
    {
        shared.stats.scaleWet (ratio);
        shared.probes.scaleGridAverages (ratio);
    }
}

void InputEqCompensation::prepare() noexcept
{
    liveMode = 0;
    liveFuzz = -1.0f;
    liveAge = 0.0;
    eqAmount = prevEqAmount = -1.0f;
    liveEnabled = inputEqActive = false;

    eqMoveBeforePre = eqMoveBeforePost = {};
    eqMoveApplied = 1.0;
    eqMoveSettle = eqMoveSlowAge = 0.0;
    eqMoveFuzz = 0.0f;
    eqMoveMode = 0;
    followingEqMove = eqMoveFromFlat = false;
}

void InputEqCompensation::noteInputEqChange (bool inputEqOn, const Shared& shared) noexcept
{
    auto& stats = shared.stats;

    // With the EQ fully on, the live probes measure what the new settings do
    // to the fuzz, so the slow averages keep their age. The fast averages
    // start over, to learn soon how far the real fuzz strays from the probes
    // at the new settings, and the gain follows them for the fast period.
    if (stats.calibrated && inputEqOn && eqAmount >= 1.0f && (followingEqMove || startFollowingEqMove (shared)))
    {
        eqMoveSettle = eqGlideTime;
        liveAge = std::min (liveAge, eqGlideAverage);
        stats.fastElapsed = std::min (stats.fastElapsed, eqGlideTime);
        stats.fastUntil = stats.clock + 1.0;
        return;
    }

    liveAge = std::min (liveAge, 0.4);

    if (inputEqOn)
    {
        stats.slowAge = std::min (stats.slowAge, 0.4);
        stats.fastUntil = stats.clock + 1.0;
    }
}

bool InputEqCompensation::startFollowingEqMove (const Shared& shared) noexcept
{
    const auto& stats = shared.stats;

    // A flat EQ changes nothing, so its ratio is 1 without a measurement.
    eqMoveFromFlat = ! liveEnabled && ! inputEqActive;

    if (! eqMoveFromFlat)
    {
        const auto& probes = shared.probes;

        if (! liveEnabled || liveAge <= 0.25
            || probes.livePreSlow().toned (stats.lastToneLow, stats.lastToneHigh) <= liveEnergyFloor
            || probes.livePostSlow().toned (stats.lastToneLow, stats.lastToneHigh) <= liveEnergyFloor)
            return false;

        eqMoveBeforePre = probes.livePreSlow();
        eqMoveBeforePost = probes.livePostSlow();
    }

    eqMoveMode = stats.lastMode;
    eqMoveFuzz = stats.lastFuzz;
    eqMoveApplied = 1.0;
    eqMoveSlowAge = stats.slowAge;
    liveAge = 0.0;
    followingEqMove = true;
    return true;
}

void InputEqCompensation::update (int mode, float fuzz, float c, float d, double dt, double probeRate,
                                  const Shared& shared) noexcept
{
    auto& stats = shared.stats;
    auto& probes = shared.probes;

    if (prevEqAmount < 0.0f)
        prevEqAmount = eqAmount;

    const auto delta = eqAmount - prevEqAmount;
    prevEqAmount = eqAmount;

    if (differs (delta, 0.0f))
    {
        const auto ePre = probes.livePreSlow().toned (c, d);
        const auto ePost = probes.livePostSlow().toned (c, d);
        const auto usable = liveEnabled && liveAge > 0.25 && ePre > liveEnergyFloor && ePost > liveEnergyFloor;

        // A switch in the middle of a knob move: the fade takes over, from
        // the live ratio if it has seen enough of the new settings, else from
        // the state before the move.
        if (followingEqMove)
        {
            followingEqMove = false;

            if (! usable)
                applyEqMoveStep (1.0 / eqMoveApplied, shared);
        }

        if (usable)
        {
            // The part of the on/off fade since the last update, applied as
            // the matching fraction (in dB) of the EQ's measured effect.
            if (stats.calibrated)
            {
                const auto ratio = std::max (std::min (ePost / ePre, 10000.0), 1.0e-4);
                const auto o = std::pow (ratio, (double) delta);
                shared.gain.compensate (o);
                scaleWet (o, shared);
            }
        }
        else if (inputEqActive || liveEnabled)
        {
            stats.slowAge = std::min (stats.slowAge, 0.4);
            stats.fastUntil = stats.clock + 1.0;
        }
    }

    if (inputEqActive)
    {
        if (! liveEnabled)
            liveAge = 0.0;

        liveEnabled = true;

        if (mode != liveMode)
        {
            probes.prepareLiveModels ((FuzzMode) mode, probeRate);
            liveMode = mode;
            liveAge = 0.0;
            liveFuzz = -1.0f;
        }

        if (differs (fuzz, liveFuzz))
        {
            probes.setLiveDriveGain (fuzzDriveGain ((FuzzMode) mode, fuzz));
            liveFuzz = fuzz;
            liveAge = std::min (liveAge, 0.4);
        }
    }
    else
    {
        liveEnabled = false;
    }

    followEqMove (mode, fuzz, c, d, dt, shared);
}

// A knob move with the EQ on is compensated by how much the live probes'
// ratio (after over before the EQ, for the present tone) has changed since
// the move: at every update the part of that change not applied yet moves
// the gain and scales the wet statistics and the probes, as the on/off fade
// does. The live averages restart at the move; once they hold a second after
// the glide (or the EQ is flat again, ratio 1) the last step is taken and the
// slow path, which agrees with the gain, carries on.
void InputEqCompensation::followEqMove (int mode, float fuzz, float c, float d, double dt,
                                        const Shared& shared) noexcept
{
    if (! followingEqMove)
        return;

    auto& stats = shared.stats;

    // The live probes no longer stand for the setting the move started
    // from, or the slow averages were rebuilt from new windows: the slow
    // path takes over.
    if (! stats.calibrated || mode != eqMoveMode || differs (fuzz, eqMoveFuzz) || stats.slowAge < eqMoveSlowAge)
    {
        followingEqMove = false;

        if (stats.calibrated)
        {
            stats.slowAge = std::min (stats.slowAge, 0.4);
            stats.fastUntil = stats.clock + 1.0;
        }

        return;
    }

    // The fast period lasts at least as long as the move is followed.
    eqMoveSlowAge = stats.slowAge;
    stats.fastUntil = std::max (stats.fastUntil, stats.clock + 0.01);

    double ratioNow = 1.0;   // a flat EQ again: nothing to measure
    bool done = ! liveEnabled;

    if (liveEnabled)
    {
        if (eqMoveSettle > 0.0)
        {
            eqMoveSettle -= dt;
            liveAge = std::min (liveAge, eqGlideAverage);
        }

        const auto ePre = shared.probes.livePreSlow().toned (c, d);
        const auto ePost = shared.probes.livePostSlow().toned (c, d);

        if (liveAge < eqFirstEstimate || ePre <= liveEnergyFloor || ePost <= liveEnergyFloor)
            return;

        ratioNow = ePost / ePre;
        done = eqMoveSettle <= 0.0 && liveAge >= eqHandOverAge;
    }

    auto ratioBefore = 1.0;

    if (! eqMoveFromFlat)
    {
        const auto before = eqMoveBeforePre.toned (c, d);
        const auto after = eqMoveBeforePost.toned (c, d);

        if (before <= liveEnergyFloor || after <= liveEnergyFloor)
            return;

        ratioBefore = after / before;
    }

    // Only the part not applied yet moves the gain; the wet statistics and
    // the probes move with it, so the slow path agrees with the new gain.
    applyEqMoveStep (std::clamp (ratioNow / ratioBefore, 1.0e-4, 1.0e4) / eqMoveApplied, shared);
    followingEqMove = ! done;
}

void InputEqCompensation::applyEqMoveStep (double ratio, const Shared& shared) noexcept
{
    shared.gain.compensate (ratio);
    scaleWet (ratio, shared);
    eqMoveApplied *= ratio;
}

void InputEqCompensation::averageLiveWindow (bool go, double numSamples, double dt, LoudnessProbeBank& probes) noexcept
{
    if (go && liveEnabled)
    {
        liveAge = std::min (liveAge + dt, 4.0);
        const auto w = std::min (dt / liveAge, 1.0);
        probes.moveLiveSlowTowardsWindow (numSamples, w);
    }

    probes.clearLiveWindows();
}
