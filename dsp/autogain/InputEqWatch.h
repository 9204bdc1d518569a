#pragma once

#include "plugin/ParameterGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Notices when the input EQ's settings change, so the loudness estimator can
// shorten its memory of how the EQ shaped the fuzz.
class InputEqWatch
{
public:
    // Looks the input EQ's parameters up once, when the processor is built.
    explicit InputEqWatch (juce::AudioProcessorValueTreeState& state);

    // Takes the present values as the ones last seen.
    void snapshot() noexcept;

    // Once per sub-block: whether any watched setting differs from the last
    // one seen. A new Q only counts while the mid band has a gain.
    bool poll() noexcept;

    bool isEqOn() const noexcept;

private:
    enum Watched { lowGain, lowFreq, midGain, midFreq, highGain, highFreq, level, midQ, numWatched };

    std::array<GuardedParameter, numWatched> handles {};
    GuardedParameter eqOnHandle;
    std::array<float, numWatched> lastSeen {};
};
