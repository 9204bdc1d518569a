/*
 * Feeds an oversampled block to the kernels in chunks of at most maxChunk samples, with the drive
 * gain and its root written out per sample beforehand. The channels of a chunk read the same drive
 * arrays, so the ramp steps once per sample however many channels run. The models hold the filter
 * states and the cache holds the last drive, so both carry on across chunks and calls.
 */
#include "dsp/fuzz/FuzzStage.h"
#include "dsp/fuzz/FuzzCurves.h"

#include <algorithm>
#include <cmath>

FuzzStage::FuzzStage() noexcept
{
    // Choosing here gives kernels a target from the start, even if setSimdTarget is not called
    // again.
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
        // Has to follow prepare, which would otherwise overwrite the rest values with those of its
        // own curves.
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

    driveUpdates = 0;

    // The drive of the last evaluation holds across calls while the mode
    // stays: a settled knob costs no evaluation at all.
    if (mode != drive.mode)
    {
        // Clears valid and filled too, so the first chunk evaluates the new mode's law even if the
        // knob has not moved.
        drive = {};
        drive.mode = mode;
    }

    for (int start = 0; start < numSamples; start += FuzzChunk::maxChunk)
    {
        chunk.numSamples = std::min (FuzzChunk::maxChunk, numSamples - start);
        const auto settled = drive.valid && ! fuzzDriveSmoothed.isSmoothing()
                          && juce::exactlyEqual (fuzzDriveSmoothed.getCurrentValue(), drive.fuzz);

        // A settled knob: the ramp would return the same value all chunk
        // long, which the arrays may already hold.
        if (settled)
        {
            fuzzDriveSmoothed.skip (chunk.numSamples);

            // After a settled chunk of 5 samples, one of 8 refills all 8, and a later one of 3
            // uses them as they are.
            if (drive.filled < chunk.numSamples)
            {
                std::fill (driveGains.begin(), driveGains.begin() + chunk.numSamples, drive.gain);
                std::fill (driveRoots.begin(), driveRoots.begin() + chunk.numSamples, drive.root);
                drive.filled = chunk.numSamples;
            }
        }
        else
        {
            for (int i = 0; i < chunk.numSamples; ++i)
            {
                const auto fuzz = fuzzDriveSmoothed.getNextValue();

                if (! drive.valid || ! juce::exactlyEqual (fuzz, drive.fuzz))
                {
                    drive.fuzz = fuzz;
                    drive.gain = fuzzDriveGain (mode, fuzz);
                    drive.root = std::sqrt (drive.gain);
                    drive.valid = true;
                    ++driveUpdates;
                }

                driveGains[(size_t) i] = drive.gain;
                driveRoots[(size_t) i] = drive.root;
            }

            // A ramped chunk may hold several values, so the next settled one has to refill the
            // arrays.
            drive.filled = 0;
        }

        for (int c = 0; c < channels; ++c)
            chunk.channels[c] = block.getChannelPointer ((size_t) c) + start;

        kernels->process (chunk);
    }
}
