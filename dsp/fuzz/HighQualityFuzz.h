#pragma once

#include "dsp/common/ParameterRamp.h"
#include "dsp/fuzz/FuzzStage.h"
#include "dsp/fuzz/SmoothFuzzModel.h"
#include "dsp/oversampling/PolyphaseOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// The fuzz of the high quality: 16x oversampling (the standard 4x
// oversampler, and a second one at 4x the host rate), Germanium and Silicon
// with their curves averaged through antiderivatives (SmoothFuzzModel), Tube
// with the standard models at the higher rate. Allocates in prepare only.
class HighQualityFuzz
{
public:
    static constexpr int factor = 16;

    // Also puts the models at the mode's rest point and the drive ramp at
    // fuzz with no ramp running. The curve tables are built apart
    // (buildAntiderivativeTables), only when the high quality is chosen.
    void prepare (int numChannels, int maxSubBlockSize, double hostRate, SimdTarget target, FuzzMode mode,
                  float fuzz);
    bool isPrepared() const noexcept { return inner.isPrepared(); }

    // In host samples, fractional.
    float getLatencyInSamples() const noexcept;

    // Filters back to silence, models to the mode's rest point.
    void reset (FuzzMode mode) noexcept;
    void resetFuzzModels (FuzzMode mode) noexcept;

    // The drive follows fuzz over 30 ms, stepped per oversampled sample.
    void setDriveTarget (float fuzz) noexcept { driveRamp.setTargetValue (fuzz); }
    // At fuzz with no ramp running, as after prepare.
    void snapDrive (float fuzz) noexcept { snapRamp (driveRamp, oversampledRate, 0.03, fuzz); }

    // The first numChannels channels of audio, numSamples host samples, in
    // place: up, the fuzz, down.
    void process (float* const* audio, int numChannels, int numSamples, FuzzMode mode) noexcept;

private:
    void runSmoothModels (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    // Host rate to 4x, then 4x to 16x.
    PolyphaseOversampler outer, inner;
    FuzzStage tubeStage;
    std::array<SmoothFuzzModel, 2> smoothModels;
    ParameterRamp driveRamp;
    double oversampledRate = 0.0;
    int preparedChannels = 0;
    int maxSamples = 0;
};
