#pragma once

#include "dsp/FuzzModel.h"
#include "dsp/ParameterRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The two channel models and the oversampled loop that drives them.
class FuzzStage
{
public:
    // Both models, also for a mono layout, at the new mode's rest point.
    void resetFuzzModels (FuzzMode mode, double oversampledRate) noexcept;

    // Runs the first numChannels channels of the oversampled block in place.
    // fuzzDriveSmoothed steps once per oversampled sample; the drive law is
    // evaluated at the first sample and then only when the ramp moves.
    void process (const juce::dsp::AudioBlock<float>& block, int numChannels,
                  ParameterRamp& fuzzDriveSmoothed, FuzzMode mode) noexcept;

    // How often the last call evaluated the drive law.
    int getDriveUpdatesInLastBlock() const noexcept { return driveUpdates; }

    std::array<FuzzModel, 2> fuzzModels;

private:
    int driveUpdates = 0;
};
