#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/common/CountedRamp.h"
#include "dsp/common/FixedDelay.h"
#include "dsp/fuzz/FuzzStage.h"
#include "dsp/autogain/InputEqWatch.h"
#include "dsp/gate/NoiseGate.h"
#include "dsp/output/OutputStage.h"
#include "plugin/ParameterGuard.h"
#include "dsp/common/ParameterRamp.h"
#include "dsp/oversampling/PolyphaseOversampler.h"
#include "dsp/eq/ThreeBandEq.h"
#include "dsp/tone/ToneControl.h"
#include "plugin/ParameterIds.h"

#include <array>
#include <atomic>

// The plug-in's processor: the object a host creates per instance, prepares,
// feeds with audio blocks and asks for its state.
class RudoZedProcessor : public juce::AudioProcessor
{
public:
    RudoZedProcessor();
    ~RudoZedProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameterState;

    // Largest peak per channel since the editor last took it: raised on the
    // audio thread, exchanged with 0 by the editor's timer.
    std::array<std::atomic<float>, 2> inputPeak { { 0.0f, 0.0f } };
    std::array<std::atomic<float>, 2> outputPeak { { 0.0f, 0.0f } };

    // Read-only views of the chain for tests and tools, on the audio thread
    // or while it is stopped.
    const AutoGainEstimator& getAutoGainEstimator() const noexcept { return autoGainEstimator; }
    const NoiseGate& getNoiseGate() const noexcept { return noiseGate; }
    SimdTarget getSimdTarget() const noexcept { return fuzzStage.getSimdTarget(); }

private:
    // The audio thread reads these once per sub-block, through the guard.
    GuardedParameter fuzzValue { parameterState, ParameterIds::fuzz };
    GuardedParameter toneValue { parameterState, ParameterIds::tone };
    GuardedParameter gateValue { parameterState, ParameterIds::gate };
    GuardedParameter gateReleaseValue { parameterState, ParameterIds::gateRelease };
    GuardedParameter gateFloorValue { parameterState, ParameterIds::gateFloor };
    GuardedParameter volumeValue { parameterState, ParameterIds::volume };
    GuardedParameter mixValue { parameterState, ParameterIds::mix };
    GuardedParameter autogainValue { parameterState, ParameterIds::autogain };
    GuardedParameter bypassValue { parameterState, ParameterIds::bypass };
    GuardedParameter modeValue { parameterState, ParameterIds::mode };
    juce::AudioParameterBool* bypassParameter = nullptr;

    // The processor's own parameters as one sub-block sees them: read once,
    // finite and in range.
    struct SubBlockValues
    {
        float fuzz = 0.0f, tone = 0.0f, gate = 0.0f, gateRelease = 0.0f, gateFloor = 0.0f,
              volume = 0.0f, mix = 0.0f, autogain = 0.0f, bypass = 0.0f, mode = 0.0f;
    };

    // ---- audio engine begin ----
    // Returns how many samples it took: fewer than given when a fuzz type
    // switch falls inside.
    int processSubBlock (juce::AudioBuffer<float>& subBlock) noexcept;
    SubBlockValues readParameters() const noexcept;
    int samplesBeforeModeSwitch (int requested, int available) noexcept;
    void switchMode (int mode) noexcept;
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
    static void raisePeaks (const juce::AudioBuffer<float>& block, int numChannels, int numSamples,
                            std::array<std::atomic<float>, 2>& slots) noexcept;

    double hostSampleRate = 44100.0;
    double oversampledRate = 176400.0;
    int maxSubBlockSize = 0;
    int processedChannels = 0;

    // Unprepared until the first prepareToPlay, which marks the processor prepared.
    PolyphaseOversampler oversampler;
    int latencySamplesReported = 0;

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
    InputEqWatch inputEqWatch { parameterState };
    bool inputEqActive = false;   // of the current sub-block, for the estimator

    NoiseGate noiseGate;
    ThreeBandEq inputEq, outputEq;
    FuzzStage fuzzStage;
    ToneControl toneControl;
    AutoGainEstimator autoGainEstimator;
    OutputStage outputStage;

    SubBlockValues values;

    ParameterRamp fuzzDriveSmoothed, fuzzSmoothed, toneSmoothed, volumeGain, mixAmount,
        autoGainFade, bypassFade;
    CountedRamp modeFade;

    // volume's dB-to-gain mapping only runs when the knob has moved.
    float volumeDbSeen = 0.0f, volumeGainSeen = 1.0f;
    // ---- audio engine end ----

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudoZedProcessor)
};
