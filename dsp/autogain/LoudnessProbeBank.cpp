/*
 * Keeps the energies that the grid and live probes measure, and hides from callers whether scalar
 * probes or vector lanes do the work. prepare picks the form by whether kernels are given, and
 * later calls that touch the probes branch on that same pointer. Steps add to window sums; the
 * averaging and summing methods read those through gridWindow or liveWindow, so they must run
 * before the windows are cleared. The averages are stored once, outside either form.
 */
#include "dsp/autogain/LoudnessProbeBank.h"

#include <algorithm>

namespace
{
    template <int numLanes>
    ToneEnergies laneEnergies (const ProbeLaneGroup<numLanes>& group, int lane) noexcept
    {
        return { group.windowLow[lane], group.windowHigh[lane], group.windowCross[lane] };
    }

    template <int numLanes>
    void clearLaneWindows (ProbeLaneGroup<numLanes>& group) noexcept
    {
        // The spare lanes are stepped and accumulate too, so the whole array is cleared, not just
        // the lanes that are read.
        std::fill (std::begin (group.windowLow), std::end (group.windowLow), 0.0);
        std::fill (std::begin (group.windowHigh), std::end (group.windowHigh), 0.0);
        std::fill (std::begin (group.windowCross), std::end (group.windowCross), 0.0);
    }
}

int LoudnessProbeBank::index (int mode, int point) noexcept
{
    // Only the mode is clamped; point must already be 0 to 5. Mode 2, point 3 gives 2 * 6 + 3 =
    // 15, and mode 7 lands in the same row as mode 2.
    return std::clamp (mode, 0, numModes - 1) * numGridPoints + point;
}

void LoudnessProbeBank::prepare (double probeRate, const GridDriveGains& driveGains,
                                 const ProbeLaneKernels* kernels) noexcept
{
    laneKernels = kernels;

    // Only the form that runs is prepared: the other is never read.
    if (laneKernels != nullptr)
    {
        for (int m = 0; m < numModes; ++m)
        {
            // This clears the group, drives included, so the drives are set after it. The cast
            // relies on FuzzMode's order matching the rows of driveGains.
            prepareProbeLanes (gridLanes[(size_t) m], (FuzzMode) m, probeRate, *laneKernels);

            for (int i = 0; i < numGridPoints; ++i)
                setProbeLaneDrive (gridLanes[(size_t) m], i, driveGains[(size_t) m][(size_t) i]);

            // The spare lanes run at the top drive, bounded like every other.
            for (int i = numGridPoints; i < GridProbeLanes::lanes; ++i)
                setProbeLaneDrive (gridLanes[(size_t) m], i, driveGains[(size_t) m].back());
        }

        prepareProbeLanes (liveLanes, FuzzMode::Germanium, probeRate, *laneKernels);
    }
    else
    {
        for (int m = 0; m < numModes; ++m)
        {
            for (int i = 0; i < numGridPoints; ++i)
            {
                auto& probe = gridProbes[(size_t) index (m, i)];
                probe.prepare ((FuzzMode) m, probeRate);
                probe.driveGain = driveGains[(size_t) m][(size_t) i];
            }
        }

        for (auto& probe : liveProbes)
            probe.prepare (FuzzMode::Germanium, probeRate);
    }

    gridSlowAverages.fill ({});
    gridFastAverages.fill ({});
    liveSlowAverages.fill ({});
    gridSinceOnset.fill ({});
    gridSinceChange.fill ({});
}

void LoudnessProbeBank::step (float input, bool withLive, float beforeEq, float afterEq, int decimation) noexcept
{
    if (laneKernels != nullptr)
    {
        // A null live group makes the kernel skip the live pair, so its states and window sums
        // stand still, as the scalar pair's do below.
        laneKernels->step (gridLanes.data(), withLive ? &liveLanes : nullptr, input, beforeEq, afterEq, decimation);
        return;
    }

    if (withLive)
    {
        liveProbes[0].step (beforeEq, decimation);
        liveProbes[1].step (afterEq, decimation);
    }

    for (auto& probe : gridProbes)
        probe.step (input, decimation);
}

void LoudnessProbeBank::prepareLiveModels (FuzzMode mode, double probeRate) noexcept
{
    if (laneKernels != nullptr)
    {
        // Leaves driveRoot alone, so a drive set earlier survives the change of type; the scalar
        // branch likewise keeps driveGain.
        resetProbeLaneModels (liveLanes, mode, probeRate, *laneKernels);
        return;
    }

    for (auto& probe : liveProbes)
        probe.model.prepare (mode, probeRate);
}

void LoudnessProbeBank::setLiveDriveGain (float driveGain) noexcept
{
    if (laneKernels == nullptr)
    {
        for (auto& probe : liveProbes)
            probe.driveGain = driveGain;

        return;
    }

    for (int lane = 0; lane < LiveProbeLanes::lanes; ++lane)
        setProbeLaneDrive (liveLanes, lane, driveGain);
}

ToneEnergies LoudnessProbeBank::gridWindow (int mode, int point) const noexcept
{
    // Clamped here because this path does not go through index(), so both forms treat an
    // out-of-range mode alike.
    if (laneKernels != nullptr)
        return laneEnergies (gridLanes[(size_t) std::clamp (mode, 0, numModes - 1)], point);

    return gridProbes[(size_t) index (mode, point)].window;
}

ToneEnergies LoudnessProbeBank::liveWindow (int which) const noexcept
{
    if (laneKernels != nullptr)
        return laneEnergies (liveLanes, which);

    return liveProbes[(size_t) which].window;
}

void LoudnessProbeBank::moveGridFastTowardsWindow (double numSamples, double weight) noexcept
{
    // numSamples turns each sum into a mean and must not be 0. With an average of 2, a sum of 128
    // over 32 samples and a weight of 0.25, the result is 2 + (4 - 2) * 0.25 = 2.5.
    for (int m = 0; m < numModes; ++m)
        for (int i = 0; i < numGridPoints; ++i)
            gridFastAverages[(size_t) index (m, i)].moveTowards (gridWindow (m, i), numSamples, weight);
}

void LoudnessProbeBank::moveGridSlowTowardsWindow (double numSamples, double weight) noexcept
{
    for (int m = 0; m < numModes; ++m)
        for (int i = 0; i < numGridPoints; ++i)
            gridSlowAverages[(size_t) index (m, i)].moveTowards (gridWindow (m, i), numSamples, weight);
}

void LoudnessProbeBank::setGridFastFromWindow (double numSamples) noexcept
{
    for (int m = 0; m < numModes; ++m)
        for (int i = 0; i < numGridPoints; ++i)
            gridFastAverages[(size_t) index (m, i)].setFrom (gridWindow (m, i), numSamples);
}

void LoudnessProbeBank::copyGridFastToSlow() noexcept
{
    gridSlowAverages = gridFastAverages;
}

// The cross term takes the full ratio too, because both of its factors are branches of the same
// wet signal; the cross terms in LoudnessStatistics take only the root.
void LoudnessProbeBank::scaleGridAverages (double ratio) noexcept
{
    for (auto& average : gridSlowAverages)
        average.scale (ratio);

    for (auto& average : gridFastAverages)
        average.scale (ratio);
}

// Only the form that runs holds sums: the windows are read from it alone.
void LoudnessProbeBank::clearGridWindows() noexcept
{
    if (laneKernels != nullptr)
    {
        for (auto& group : gridLanes)
            clearLaneWindows (group);

        return;
    }

    for (auto& probe : gridProbes)
        probe.window = {};
}

void LoudnessProbeBank::moveLiveSlowTowardsWindow (double numSamples, double weight) noexcept
{
    for (int which = 0; which < 2; ++which)
        liveSlowAverages[(size_t) which].moveTowards (liveWindow (which), numSamples, weight);
}

void LoudnessProbeBank::clearLiveWindows() noexcept
{
    if (laneKernels != nullptr)
    {
        clearLaneWindows (liveLanes);
        return;
    }

    for (auto& probe : liveProbes)
        probe.window = {};
}

// Adds plain sums without dividing, so the caller must count the samples of the same windows;
// LevelChangeFollower does so in its own Sums.
void LoudnessProbeBank::addGridWindowsTo (std::array<ToneEnergies, numGridProbes>& sums) const noexcept
{
    for (int m = 0; m < numModes; ++m)
    {
        for (int i = 0; i < numGridPoints; ++i)
        {
            const auto window = gridWindow (m, i);
            auto& sum = sums[(size_t) index (m, i)];
            sum.low += window.low;
            sum.high += window.high;
            sum.cross += window.cross;
        }
    }
}

// Replaces the slow averages outright and leaves the fast ones alone. numSamples must be above 0
// and cover the same windows as gridSinceChange.
void LoudnessProbeBank::setGridSlowFromSinceChange (double numSamples) noexcept
{
    for (size_t i = 0; i < gridSinceChange.size(); ++i)
        gridSlowAverages[i].setFrom (gridSinceChange[i], numSamples);
}
