#pragma once

#include "dsp/common/OnePole.h"

#include <juce_core/juce_core.h>

#include <array>

// The tone tilt: a blend of a 650 Hz low-pass (dark) and a 1300 Hz high-pass
// (bright) whose weights follow a quarter circle. It shapes the wet signal
// only; processSample() returns the toned sample, process() tones a run in
// place.
class ToneControl
{
public:
    // The corners, also those of the loudness probes' copies of the tone,
    // so the auto gain hears what the listener hears.
    static constexpr double darkCornerHz = 650.0;
    static constexpr double brightCornerHz = 1300.0;

    static float darkCoefficient (double sampleRate) noexcept
    {
        return OnePole::coefficientForFrequency (darkCornerHz, sampleRate);
    }

    static float brightCoefficient (double sampleRate) noexcept
    {
        return OnePole::coefficientForFrequency (brightCornerHz, sampleRate);
    }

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
        return tone (toneLowState[(size_t) channel], toneHighState[(size_t) channel], x, toneLowCoeff,
                     toneHighCoeff, toneLowWeight, toneHighWeight);
    }

    // setTone() for each of a run of smoothed tone values, keeping the
    // weights each sample gets.
    void setTones (const float* tones, float* lowWeights, float* highWeights, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            setTone (tones[i]);
            lowWeights[i] = toneLowWeight;
            highWeights[i] = toneHighWeight;
        }
    }

    // processSample() over a run of the first numChannels (1 or 2) channels
    // in place, with the present weights.
    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        const auto low = toneLowWeight, high = toneHighWeight;
        processRun (channels, numChannels, numSamples, [low, high] (int) { return Weights { low, high }; });
    }

    // The same with the weights of each sample, as setTones() gave them.
    void process (float* const* channels, int numChannels, int numSamples,
                  const float* lowWeights, const float* highWeights) noexcept
    {
        processRun (channels, numChannels, numSamples,
                    [lowWeights, highWeights] (int i) { return Weights { lowWeights[i], highWeights[i] }; });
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

    struct Weights
    {
        float low, high;
    };

    static float tone (float& lowState, float& highState, float x, float lowCoeff, float highCoeff,
                       float lowWeight, float highWeight) noexcept
    {
        const auto low = OnePole::process (lowState, x, lowCoeff);
        const auto high = x - OnePole::process (highState, x, highCoeff);
        return lowWeight * low + highWeight * high;
    }

    // Both channels in one loop: their filters are independent chains that
    // the processor overlaps; the states stay in registers.
    template <typename WeightsAt>
    void processRun (float* const* channels, int numChannels, int numSamples, WeightsAt weightsAt) noexcept
    {
        const auto lowCoeff = toneLowCoeff, highCoeff = toneHighCoeff;
        auto low0 = toneLowState[0], high0 = toneHighState[0];
        auto* first = channels[0];

        if (numChannels > 1)
        {
            auto low1 = toneLowState[1], high1 = toneHighState[1];
            auto* second = channels[1];

            for (int i = 0; i < numSamples; ++i)
            {
                const auto w = weightsAt (i);
                first[i] = tone (low0, high0, first[i], lowCoeff, highCoeff, w.low, w.high);
                second[i] = tone (low1, high1, second[i], lowCoeff, highCoeff, w.low, w.high);
            }

            toneLowState[1] = low1;
            toneHighState[1] = high1;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto w = weightsAt (i);
                first[i] = tone (low0, high0, first[i], lowCoeff, highCoeff, w.low, w.high);
            }
        }

        toneLowState[0] = low0;
        toneHighState[0] = high0;
    }

    float weightsTone = 0.0f;
    bool weightsValid = false;
};
