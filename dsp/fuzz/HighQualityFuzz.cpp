/*
 * Takes host audio up to 16 times its rate in two nested 4x steps, applies the fuzz there and
 * comes back down in reverse order. Tube goes through the FuzzStage, the other modes through the
 * smooth models, and both paths read the same drive ramp. After a mode change resetFuzzModels has
 * to run before process, because the smooth models use the mode stored in them.
 */
#include "dsp/fuzz/HighQualityFuzz.h"
#include "dsp/fuzz/CurveAntiderivative.h"
#include "dsp/fuzz/FuzzCurves.h"

#include <cmath>

void HighQualityFuzz::prepare (int numChannels, int maxSubBlockSize, double hostRate, SimdTarget target,
                               FuzzMode mode, float fuzz)
{
    preparedChannels = juce::jlimit (1, 2, numChannels);
    maxSamples = std::max (1, maxSubBlockSize);
    oversampledRate = factor * hostRate;

    outer.prepare (preparedChannels, maxSamples, target);
    // The inner oversampler's input is the outer one's output, so it needs room for four times the
    // samples: 64 at the host are 256 here.
    inner.prepare (preparedChannels, PolyphaseOversampler::factor * maxSamples, target);

    tubeStage.setSimdTarget (target);
    // Needs oversampledRate and the target set above, since coefficients and rest points follow
    // from them.
    resetFuzzModels (mode);
    snapRamp (driveRamp, oversampledRate, 0.03, fuzz);
}

// An outer latency of 30 and an inner one of 20 give 30 + 20 / 4 = 35 host samples.
float HighQualityFuzz::getLatencyInSamples() const noexcept
{
    // The inner one's latency is in samples at 4x the host rate.
    return outer.getLatencyInSamples() + inner.getLatencyInSamples() / (float) PolyphaseOversampler::factor;
}

// The drive ramp is left alone, so a running glide goes on through a reset.
void HighQualityFuzz::reset (FuzzMode mode) noexcept
{
    outer.reset();
    inner.reset();

    resetFuzzModels (mode);
}

void HighQualityFuzz::resetFuzzModels (FuzzMode mode) noexcept
{
    tubeStage.resetFuzzModels (mode, oversampledRate);

    // Without the tables this path cannot run yet, and the chain does not
    // switch to it; it is reset again when it does.
    if (! antiderivativeTablesBuilt())
        return;

    for (auto& model : smoothModels)
        model.prepare (mode, oversampledRate);
}

void HighQualityFuzz::process (float* const* audio, int numChannels, int numSamples, FuzzMode mode) noexcept
{
    if (! isPrepared() || numSamples <= 0)
        return;

    numChannels = juce::jlimit (1, preparedChannels, numChannels);
    numSamples = std::min (numSamples, maxSamples);
    constexpr auto factorOfEach = PolyphaseOversampler::factor;

    const auto atFour = outer.processSamplesUp (audio, numChannels, numSamples);
    float* fourTimes[2] { atFour.getChannelPointer (0), numChannels > 1 ? atFour.getChannelPointer (1) : nullptr };
    const auto atSixteen = inner.processSamplesUp (fourTimes, numChannels, factorOfEach * numSamples);

    if (mode == FuzzMode::Tube)
        tubeStage.process (atSixteen, numChannels, driveRamp, mode);
    else
        runSmoothModels (atSixteen, numChannels);

    // The inner step writes back into the 4x buffers behind fourTimes, which the outer step then
    // reads, so the order is fixed.
    inner.processSamplesDown (fourTimes, numChannels, factorOfEach * numSamples);
    outer.processSamplesDown (audio, numChannels, numSamples);
}

void HighQualityFuzz::runSmoothModels (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const auto mode = smoothModels[0].mode;
    const auto n = (int) block.getNumSamples();
    float* channels[2] { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    float driveFuzz = driveRamp.getCurrentValue();
    // Evaluated on entry and then only when the ramp delivers a new value, so a settled knob costs
    // one evaluation a block.
    double driveRoot = std::sqrt ((double) fuzzDriveGain (mode, driveFuzz));

    for (int i = 0; i < n; ++i)
    {
        if (driveRamp.isSmoothing())
        {
            const auto fuzz = driveRamp.getNextValue();

            if (! juce::exactlyEqual (fuzz, driveFuzz))
            {
                driveFuzz = fuzz;
                driveRoot = std::sqrt ((double) fuzzDriveGain (mode, fuzz));
            }
        }

        // The channels form the inner loop so that they share one root for sample i and the ramp
        // steps once.
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = smoothModels[(size_t) c].processSample (channels[c][i], driveRoot);
    }
}
