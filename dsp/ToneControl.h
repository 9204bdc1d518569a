#pragma once

#include "dsp/OnePole.h"

#include <juce_core/juce_core.h>

#include <array>

// The tone tilt: a blend of a 650 Hz low-pass (dark) and a 1300 Hz high-pass
// (bright) whose weights follow a quarter circle. It shapes the wet signal
// only and leaves the buffer alone: the toned sample is returned.
class ToneControl
{
public:
    void prepare (double sampleRate) noexcept;

    // The weights are recomputed at the first sample of every sub-block.
    void beginSubBlock() noexcept { weightsValid = false; }

    // The smoothed tone value of this sample; the weights follow it.
    void setTone (float tone) noexcept
    {
        if (! (weightsValid && juce::exactlyEqual (tone, weightsTone)))
            computeWeights (tone);
    }

    float processSample (int channel, float x) noexcept
    {
        const auto low = OnePole::process (toneLowState[(size_t) channel], x, toneLowCoeff);
        const auto high = x - OnePole::process (toneHighState[(size_t) channel], x, toneHighCoeff);
        return toneLowWeight * low + toneHighWeight * high;
    }

    // Also read by the loudness estimator, which predicts the toned fuzz.
    float toneLowWeight = 0.75f;
    float toneHighWeight = 0.0f;

    float toneLowCoeff = 0.0f;
    float toneHighCoeff = 0.0f;
    std::array<float, 2> toneLowState {};
    std::array<float, 2> toneHighState {};

private:
    void computeWeights (float tone) noexcept;

    float weightsTone = 0.0f;
    bool weightsValid = false;
};
