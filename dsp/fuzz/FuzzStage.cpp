#include "dsp/fuzz/FuzzStage.h"
#include "dsp/fuzz/FuzzCurves.h"

#include <algorithm>
#include <cmath>

FuzzStage::FuzzStage() noexcept
{
    setSimdTarget (chooseSimdTarget());
}

void FuzzStage::setSimdTarget (SimdTarget newTarget) noexcept
{
    target = newTarget;
    kernels = &fuzzKernelsFor (newTarget);
}

void FuzzStage::resetFuzzModels (FuzzMode mode, double oversampledRate) noexcept
{
    for (auto& model : fuzzModels)
    {
        model.prepare (mode, oversampledRate);
        kernels->setRestPoint (model);
    }
}

void FuzzStage::process (const juce::dsp::AudioBlock<float>& block, int numChannels,
                         ParameterRamp& fuzzDriveSmoothed, FuzzMode mode) noexcept
{
    const auto channels = std::min ({ numChannels, (int) fuzzModels.size(), (int) block.getNumChannels() });
    const auto numSamples = (int) block.getNumSamples();

    FuzzChunk chunk;
    chunk.numChannels = channels;
    chunk.driveGain = driveGains.data();
    chunk.driveRoot = driveRoots.data();

    for (int c = 0; c < channels; ++c)
        chunk.models[c] = &fuzzModels[(size_t) c];

    float driveFuzz = 0.0f;
    float driveGain = 0.0f;
    float driveRoot = 0.0f;
    driveUpdates = 0;

    for (int start = 0; start < numSamples; start += FuzzChunk::maxChunk)
    {
        chunk.numSamples = std::min (FuzzChunk::maxChunk, numSamples - start);
        const auto settled = driveUpdates > 0 && ! fuzzDriveSmoothed.isSmoothing()
                          && juce::exactlyEqual (fuzzDriveSmoothed.getCurrentValue(), driveFuzz);

        // A settled knob: the ramp would return the same value all chunk long.
        if (settled)
        {
            fuzzDriveSmoothed.skip (chunk.numSamples);
            std::fill (driveGains.begin(), driveGains.begin() + chunk.numSamples, driveGain);
            std::fill (driveRoots.begin(), driveRoots.begin() + chunk.numSamples, driveRoot);
        }
        else
        {
            for (int i = 0; i < chunk.numSamples; ++i)
            {
                const auto fuzz = fuzzDriveSmoothed.getNextValue();

                if (driveUpdates == 0 || ! juce::exactlyEqual (fuzz, driveFuzz))
                {
                    driveFuzz = fuzz;
                    driveGain = fuzzDriveGain (mode, fuzz);
                    driveRoot = std::sqrt (driveGain);
                    ++driveUpdates;
                }

                driveGains[(size_t) i] = driveGain;
                driveRoots[(size_t) i] = driveRoot;
            }
        }

        for (int c = 0; c < channels; ++c)
            chunk.channels[c] = block.getChannelPointer ((size_t) c) + start;

        kernels->process (chunk);
    }
}
