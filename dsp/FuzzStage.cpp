/*
 * Feeds an oversampled block through one fuzz model per channel, sample by sample. The models
 * carry their state from block to block, so resetFuzzModels has to run before the first one.
 */
#include "dsp/FuzzStage.h"
#include "dsp/FuzzCurves.h"

#include <algorithm>

void FuzzStage::resetFuzzModels (FuzzMode mode, double oversampledRate) noexcept
{
    for (auto& model : fuzzModels)
        model.prepare (mode, oversampledRate);
}

void FuzzStage::process (const juce::dsp::AudioBlock<float>& block, int numChannels,
                         ParameterRamp& fuzzDriveSmoothed, FuzzMode mode) noexcept
{
    // The smallest count wins, which keeps the loops inside the two-entry pointer array, the
    // models and the block.
    const auto channels = std::min ({ numChannels, (int) fuzzModels.size(), (int) block.getNumChannels() });
    const auto numSamples = block.getNumSamples();

    float* data[2] = {};

    for (int c = 0; c < channels; ++c)
        data[c] = block.getChannelPointer ((size_t) c);

    float driveFuzz = 0.0f;
    float driveGain = 0.0f;
    driveUpdates = 0;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // The ramp advances outside the channel loop, so both channels get the same drive and a
        // stereo block does not consume it twice as fast.
        const auto fuzz = fuzzDriveSmoothed.getNextValue();

        if (driveUpdates == 0 || ! juce::exactlyEqual (fuzz, driveFuzz))
        {
            driveFuzz = fuzz;
            driveGain = fuzzDriveGain (mode, fuzz);
            ++driveUpdates;
        }

        for (int c = 0; c < channels; ++c)
            data[c][i] = fuzzModels[(size_t) c].processSample (data[c][i], driveGain);
    }
}
