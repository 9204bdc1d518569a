#pragma once

#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/autogain/InputEqWatch.h"
#include "dsp/chain/FuzzChainSettings.h"
#include "dsp/common/CountedRamp.h"
#include "dsp/common/FixedDelay.h"
#include "dsp/common/ParameterRamp.h"
#include "dsp/eq/ThreeBandEq.h"
#include "dsp/fuzz/FuzzStage.h"
#include "dsp/fuzz/HighQualityFuzz.h"
#include "dsp/gate/NoiseGate.h"
#include "dsp/output/OutputStage.h"
#include "dsp/oversampling/PolyphaseOversampler.h"
#include "dsp/tone/ToneControl.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The whole signal chain of one instance: noise gate detection, the dry copy,
// input EQ, the fuzz at 4x, tone, auto gain, output EQ and the output stage
// with mix, volume, gate gain and bypass crossfade, in their update order.
// It reads no parameter itself: the owner hands it the settings once per
// sub-block.
//
// Per sub-block the owner calls beginSubBlock(), then process() for as many
// samples as it returned.
class FuzzChain
{
public:
    // Before audio runs: sizes every work array for sub-blocks of up to
    // maxSubBlockSize samples of numChannels (1 or 2), picks the kernels
    // and starts every stage afresh from the settings.
    void prepare (double sampleRate, int numChannels, int maxSubBlockSize, const FuzzChainSettings& settings);

    // What the high quality needs before it first runs (its curve tables,
    // shared by every instance): called on the thread that chooses it, never
    // the audio thread. Until then a chain asked for it stays standard.
    static void prepareHighQuality();

    bool isPrepared() const noexcept { return oversampler.isPrepared(); }

    // The oversampler's latency rounded to whole samples, which the dry path
    // is delayed by and the host is told.
    int getLatencySamples() const noexcept { return latencySamples; }

    // The latency either quality has, known from prepare on.
    int getLatencySamplesFor (bool highQuality) const noexcept { return latencyOfQuality[highQuality ? 1 : 0]; }

    // Takes the sub-block's settings; returns how many of the available
    // samples (at most the prepared size) the sub-block takes: fewer when a
    // fuzz type switch falls inside.
    int beginSubBlock (const FuzzChainSettings& settings, int availableSamples) noexcept;

    // The sub-block in place, numSamples as beginSubBlock() returned.
    void process (float* const* audio, int numChannels, int numSamples) noexcept;

    const AutoGainEstimator& getAutoGainEstimator() const noexcept { return autoGainEstimator; }
    const NoiseGate& getNoiseGate() const noexcept { return noiseGate; }
    SimdTarget getSimdTarget() const noexcept { return fuzzStage.getSimdTarget(); }

private:
    void switchMode (int mode) noexcept;
    bool isAsRequested() const noexcept;
    void switchQuality() noexcept;
    void repairAfterFuzz (float* const* audio, int numChannels, int numSamples) noexcept;
    void repairAfterOutput (float* const* audio, int numChannels, int numSamples) noexcept;
    void resetChain() noexcept;
    void detectGate (const float* const* audio, int numChannels, int numSamples) noexcept;
    void copyDry (const float* const* audio, int numChannels, int numSamples) noexcept;
    void runInputEq (float* const* audio, int numChannels, int numSamples) noexcept;
    void runSettledInputEq (float* const* audio, int numChannels, int numSamples) noexcept;
    void runFuzz (float* const* audio, int numChannels, int numSamples) noexcept;
    void runToneAndOutput (float* const* audio, int numChannels, int numSamples) noexcept;
    void runTone (float* const* audio, int numChannels, int numSamples) noexcept;
    void runAutoGainAndFactors (const float* const* wet, int numChannels, int numSamples) noexcept;
    void runOutputEq (float* const* audio, int numChannels, int numSamples) noexcept;
    void resetFuzzModels (FuzzMode mode) noexcept;

    double hostSampleRate = 44100.0;
    double oversampledRate = 176400.0;
    int maxSubBlockSize = 0;

    // Unprepared until the first prepare.
    PolyphaseOversampler oversampler;
    int latencySamples = 0;

    // The high quality's own oversampler and models, prepared beside the
    // standard ones so that a change of quality allocates nothing. Like a new
    // fuzz type, a new quality waits for the wet path to fade out.
    HighQualityFuzz highFuzz;
    int latencyOfQuality[2] {};
    bool currentHigh = false, requestedHigh = false;

    // The raw input delayed by the oversampler's latency, so dry and wet line up.
    FixedDelay dryDelay;
    juce::AudioBuffer<float> dryBuffer;

    // Per-sample signals of the current sub-block, sized at prepare.
    std::vector<float> dryMono, eqMono, eqFadeTrace, fuzzInputMono, gateGains;

    // The ramps' values per sample, the tone weights, the makeup gains and
    // the output stage's factors of the current sub-block, and the copies
    // the output EQ's filters run on while it is off.
    std::vector<float> volumeRun, mixRun, modeFadeRun, bypassRun, autoGainRun, fuzzRun, toneRun,
        toneLowRun, toneHighRun, makeupRun, wetGainRun, drySharePreRun, blendRun;
    std::array<std::vector<float>, 2> outputEqCopies;

    int currentMode = 0;
    int requestedMode = 0;
    InputEqWatch inputEqWatch;
    bool inputEqActive = false;   // of the current sub-block, for the estimator

    NoiseGate noiseGate;
    ThreeBandEq inputEq, outputEq;
    FuzzStage fuzzStage;
    ToneControl toneControl;
    AutoGainEstimator autoGainEstimator;
    OutputStage outputStage;

    FuzzChainSettings values;

    ParameterRamp fuzzDriveSmoothed, fuzzSmoothed, toneSmoothed, volumeGain, mixAmount,
        autoGainFade, bypassFade;
    CountedRamp modeFade;

    // volume's dB-to-gain mapping only runs when the knob has moved.
    float volumeDbSeen = 0.0f, volumeGainSeen = 1.0f;
};
