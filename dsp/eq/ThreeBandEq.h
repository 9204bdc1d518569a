#pragma once

#include "dsp/eq/EqBiquad.h"
#include "dsp/eq/EqLanes.h"
#include "dsp/eq/EqSettings.h"
#include "dsp/eq/EqSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Low shelf, peaking mid band and high shelf with a level trim and an on/off
// crossfade, for up to two channels. Every parameter glides; the filters keep
// running while the EQ is off so that switching it on again is seamless.
//
// Per sub-block the owner calls noteSettings(); per sample advance(), then
// processSample() for each channel.
class ThreeBandEq
{
public:
    enum Band { low = 0, mid = 1, high = 2 };
    static constexpr int numBands = 3;
    static constexpr int numChannels = 2;

    ThreeBandEq() noexcept;

    // Picks the settled cascade's kernels; at prepare, never while audio runs.
    void setSimdTarget (SimdTarget target) noexcept;

    // Snaps every smoother and coefficient to the settings and clears the
    // filter histories.
    void prepare (double newSampleRate, const EqSettings& settings) noexcept;

    // Once per sub-block: starts a glide for every setting that changed.
    void noteSettings (const EqSettings& settings) noexcept;

    // Once per sample, before the channels of that sample.
    void advance() noexcept
    {
        if (! isSettled())
            advanceGlides();
    }

    // One smoothing step and coefficient update of a band.
    void updateBand (int band) noexcept;

    // The three bands and the level trim, before the on/off crossfade.
    float equalise (int channel, float x) noexcept
    {
        const auto c = (size_t) channel;
        const auto v = filters[high][c].processSample (
                           filters[mid][c].processSample (
                               filters[low][c].processSample (x)));
        return v * levelGain;
    }

    // The on/off crossfade between the input and its equalised value.
    float crossfade (float x, float equalised) const noexcept
    {
        if (onAmount >= 1.0f)
            return equalised;

        if (onAmount <= 0.0f)
            return x;

        return x + (equalised - x) * onAmount;
    }

    float processSample (int channel, float x) noexcept
    {
        return crossfade (x, equalise (channel, x));
    }

    // Nothing glides: advance() would change nothing, and whole runs of
    // samples may go through equaliseSettled().
    bool isSettled() const noexcept
    {
        return ! (bandIsGliding (low) || bandIsGliding (mid) || bandIsGliding (high)
                  || onSmoother.active || levelSmoother.active);
    }

    // equalise() for a run of samples of the first channelCount (1 or 2) of
    // channels in place; only while isSettled().
    void equaliseSettled (float* const* channels, int channelCount, int numSamples) noexcept
    {
        laneKernels->equalise (filters, channels, channelCount, numSamples, levelGain);
    }

    // Settled with every band and the level at 0 dB: the cascade is the
    // identity within a rounding, so a run of samples may pass untouched
    // (notePassed keeps the history a glide starts from), within 1e-7 of
    // running the filters. Their states must first have died away below
    // 3e-8; they are then cleared.
    bool passesUnchanged() noexcept;
    void notePassed (const float* const* channels, int channelCount, int numSamples) noexcept;

    float getOnAmount() const noexcept { return onAmount; }
    float getLevelGain() const noexcept { return levelGain; }

    // True while any band gain or the level is away from 0 dB or still gliding;
    // the on/off switch does not count.
    bool altersSignal() const noexcept;

    const EqBiquad& getFilter (int band, int channel) const noexcept { return filters[(size_t) band][(size_t) channel]; }
    const EqSmoother& getGainSmoother (int band) const noexcept { return gainSmoothers[(size_t) band]; }
    const EqSmoother& getLevelSmoother() const noexcept { return levelSmoother; }

    // No band is designed above 0.45 of the rate: past Nyquist the designs
    // turn unstable, which low host rates would otherwise reach.
    static float bandFrequencyLimit (double rate) noexcept { return 0.45f * (float) rate; }

    // False once a filter, glide or gain holds NaN or infinity; prepare()
    // then starts the EQ afresh from the present settings.
    bool hasFiniteState() const noexcept;

private:
    void advanceGlides() noexcept;

    static float switchTarget (const EqSettings& settings) noexcept { return settings.on > 0.5f ? 100.0f : 0.0f; }
    static std::array<float, numBands> bandGains (const EqSettings& s) noexcept { return { s.lowGain, s.midGain, s.highGain }; }
    static std::array<float, numBands> bandFrequencies (const EqSettings& s) noexcept { return { s.lowFreq, s.midFreq, s.highFreq }; }
    // Inline: isSettled() asks it for every band on every sample.
    bool bandIsGliding (int band) const noexcept
    {
        return gainSmoothers[(size_t) band].active
            || freqSmoothers[(size_t) band].active
            || (band == mid && midQSmoother.active);
    }

    void designSettled (int band) noexcept;
    void designRamp (int band) noexcept;

    // A plain array: the lane kernels take it as it is.
    EqBiquad filters[numBands][numChannels] {};
    const EqLaneKernels* laneKernels = nullptr;
    EqSmoother onSmoother;
    float onAmount = 1.0f;
    std::array<EqSmoother, numBands> gainSmoothers {};
    std::array<EqSmoother, numBands> freqSmoothers {};
    EqSmoother midQSmoother;
    EqSmoother levelSmoother;
    float levelGain = 1.0f;
    double sampleRate = 44100.0;
    // Flat, states cleared, nothing glided since; the last two inputs of
    // each channel meanwhile.
    bool passing = false;
    struct PassedInputs { double beforeLast = 0.0, last = 0.0; };
    std::array<PassedInputs, numChannels> passedInputs {};

    void endPass() noexcept;
};
