#pragma once

#include "dsp/eq/EqSettings.h"

#include <array>

// Notices when the input EQ's settings change, so the loudness estimator can
// shorten its memory of how the EQ shaped the fuzz.
class InputEqWatch
{
public:
    // Takes the settings as the ones last seen.
    void snapshot (const EqSettings& settings) noexcept;

    // Once per sub-block: whether any watched setting differs from the last
    // one seen. A new Q only counts while the mid band has a gain.
    bool poll (const EqSettings& settings) noexcept;

private:
    enum Watched { lowGain, lowFreq, midGain, midFreq, highGain, highFreq, level, midQ, numWatched };
    using Values = std::array<float, numWatched>;

    static Values watched (const EqSettings& s) noexcept
    {
        return { s.lowGain, s.lowFreq, s.midGain, s.midFreq, s.highGain, s.highFreq, s.level, s.midQ };
    }

    Values lastSeen {};
};
