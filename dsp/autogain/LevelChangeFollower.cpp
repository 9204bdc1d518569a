#include "dsp/autogain/LevelChangeFollower.h"

#include <algorithm>

void LevelChangeFollower::reset() noexcept
{
    watch.reset();
    sinceOnset = sinceChange = {};
}

bool LevelChangeFollower::update (double dt, double n, double windowDry, double windowWet, double windowCross,
                                  double sampleRate, LoudnessProbeBank& probes, LoudnessStatistics& stats) noexcept
{
    const auto wasPending = watch.isChangePending();
    const auto step = watch.update (dt, windowDry / n);

    // What was measured since the last onset, should its attack turn out to
    // be the first at a new level.
    if (step.onset)
    {
        sinceOnset = {};
        probes.clearGridSinceOnset();
    }
    else
    {
        sinceOnset.add (n, windowDry, windowWet, windowCross);
        probes.addGridWindowToSinceOnset();
    }

    if (wasPending)
    {
        sinceChange.add (n, windowDry, windowWet, windowCross);
        probes.addGridWindowToSinceChange();
    }

    if (step.changeStarts)
    {
        sinceChange = sinceOnset;
        probes.startGridSinceChange();
    }

    if (! step.changeConfirmed || sinceChange.samples <= 0.0)
        return false;

    stats.dryEnergy = sinceChange.dry / sinceChange.samples;
    stats.wetEnergy = sinceChange.wet / sinceChange.samples;
    stats.crossEnergy = sinceChange.cross / sinceChange.samples;
    probes.setGridSlowFromSinceChange (sinceChange.samples);
    stats.slowAge = sinceChange.samples / sampleRate;
    stats.divergenceTime = 0.0;

    // The fast averages start again too, so the correction of the probes
    // is learnt at the new level; the gain follows quickly meanwhile.
    stats.fastElapsed = 0.0;
    stats.fastUntil = std::max (stats.fastUntil, stats.clock + 1.0);
    return true;
}
