#pragma once

#include "dsp/fuzz/FuzzKernels.h"
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/common/ParameterRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The two channel models and the oversampled loop that drives them.
class FuzzStage
{
public:
    FuzzStage() noexcept;

    // Picks the kernels; at prepare, before resetFuzzModels, whose rest
    // values depend on the target's curves.
    void setSimdTarget (SimdTarget target) noexcept;
    SimdTarget getSimdTarget() const noexcept { return target; }

    // Both models, also for a mono layout, at the new mode's rest point.
    void resetFuzzModels (FuzzMode mode, double oversampledRate) noexcept;

    // Runs the first numChannels channels of the oversampled block in place.
    // fuzzDriveSmoothed steps once per oversampled sample; the drive law and
    // its square root are evaluated at the first sample and then only when
    // the ramp moves.
    void process (const juce::dsp::AudioBlock<float>& block, int numChannels,
                  ParameterRamp& fuzzDriveSmoothed, FuzzMode mode) noexcept;

    // How often the last call evaluated the drive law.
    int getDriveUpdatesInLastBlock() const noexcept { return driveUpdates; }

    std::array<FuzzModel, 2> fuzzModels;

private:
    // Drive per sample of a chunk, with room for the kernels' padding.
    alignas (64) std::array<float, FuzzChunk::maxChunk + 16> driveGains {};
    alignas (64) std::array<float, FuzzChunk::maxChunk + 16> driveRoots {};
    SimdTarget target = SimdTarget::reference;
    const FuzzKernels* kernels = nullptr;
    int driveUpdates = 0;

    // The drive law's last evaluation, for a mode: valid across calls, and
    // how many leading entries of the arrays hold it alone.
    struct DriveCache
    {
        FuzzMode mode = FuzzMode::Germanium;
        bool valid = false;
        float fuzz = 0.0f, gain = 0.0f, root = 0.0f;
        int filled = 0;
    };

    DriveCache drive;
};
