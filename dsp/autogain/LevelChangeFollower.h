#pragma once

#include "dsp/autogain/AttackLevelWatch.h"
#include "dsp/autogain/LoudnessProbeBank.h"
#include "dsp/autogain/LoudnessStatistics.h"

// Lets the slow averages go of an old level once the player plays at a new
// one (a guitar's volume rolled back or up): when the attacks say the level
// has changed (AttackLevelWatch), the slow averages start again from what
// was measured since the first attack at the new level, and the gain
// follows them quickly for a second. The playing's own dynamics never count
// as a change, so the slow averages keep their four seconds of memory and
// the gain does not pump with the notes.
class LevelChangeFollower
{
public:
    void reset() noexcept;

    // One statistics update with its window sums; the probes' window sums
    // are read too. Returns whether the slow averages were started again.
    bool update (double dt, double numSamples, double windowDry, double windowWet, double windowCross,
                 double sampleRate, LoudnessProbeBank& probes, LoudnessStatistics& stats) noexcept;

private:
    struct Sums
    {
        double samples = 0.0, dry = 0.0, wet = 0.0, cross = 0.0;

        void add (double n, double windowDry, double windowWet, double windowCross) noexcept
        {
            samples += n;
            dry += windowDry;
            wet += windowWet;
            cross += windowCross;
        }
    };

    AttackLevelWatch watch;
    Sums sinceOnset, sinceChange;
};
