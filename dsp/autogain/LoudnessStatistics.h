#pragma once

#include <cmath>

// The averages the auto gain keeps of the measured window energies: slow
// ones (up to four seconds of memory) that set the level, fast ones that
// learn a new situation, and the clock and ages they are weighted by.
struct LoudnessStatistics
{
    double dryEnergy = 0.0, wetEnergy = 0.0, crossEnergy = 0.0;
    double dryFast = 0.0, wetFast = 0.0, crossFast = 0.0, predictedFast = 0.0;
    double divergenceTime = 0.0, fastElapsed = 0.0;
    double slowAge = 0.0, holdTime = 0.0, clock = 0.0, fastUntil = 0.0;
    bool calibrated = false, active = false;

    // The setting the last update predicted for.
    int lastMode = 0;
    float lastFuzz = 0.0f, lastToneLow = 0.0f, lastToneHigh = 0.0f;
    bool haveLast = false;

    bool isFastFollowing() const noexcept { return fastUntil > clock; }

    // The wet signal became ratio times as energetic: the energies scale by
    // it, the cross terms by its root.
    void scaleWet (double ratio) noexcept
    {
        const auto root = std::sqrt (ratio);
        wetEnergy *= ratio;
        wetFast *= ratio;
        crossEnergy *= root;
        crossFast *= root;
        predictedFast *= ratio;
    }
};
