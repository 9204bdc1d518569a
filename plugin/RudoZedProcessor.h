#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/chain/FuzzChain.h"
#include "plugin/ChainParameters.h"
#include "plugin/FuzzQuality.h"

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

    // The editor's own properties of the state tree (scale, open panels),
    // read and written under the lock the host's save and restore take: a
    // host may call either on any thread while the editor is open.
    juce::var getEditorProperty (const juce::Identifier& name, const juce::var& fallback) const;
    void setEditorProperty (const juce::Identifier& name, const juce::var& value);

    // Counts the states restored, so an open editor sees one arrive.
    int getRestoreCount() const noexcept { return restoreCount.load(); }

    // Largest peak per channel since the editor last took it: raised on the
    // audio thread, exchanged with 0 by the editor's timer.
    std::array<std::atomic<float>, 2> inputPeak { { 0.0f, 0.0f } };
    std::array<std::atomic<float>, 2> outputPeak { { 0.0f, 0.0f } };

    // Read-only views of the chain for tests and tools, on the audio thread
    // or while it is stopped.
    const AutoGainEstimator& getAutoGainEstimator() const noexcept { return chain.getAutoGainEstimator(); }
    const NoiseGate& getNoiseGate() const noexcept { return chain.getNoiseGate(); }
    SimdTarget getSimdTarget() const noexcept { return chain.getSimdTarget(); }
    int getMaxSubBlockSize() const noexcept { return maxSubBlockSize; }

private:
    juce::CriticalSection stateLock;
    std::atomic<int> restoreCount { 0 };

    // Set at prepare for a sample rate outside HostLimits; said once in the log.
    bool passingThrough = false, rateRefusalLogged = false;

    // Returns how many samples it took: fewer than given when a fuzz type
    // switch falls inside.
    int processSubBlock (juce::AudioBuffer<float>& subBlock) noexcept;
    static void raisePeaks (const juce::AudioBuffer<float>& block, int numChannels, int numSamples,
                            std::array<std::atomic<float>, 2>& slots) noexcept;

    // The audio thread reads these once per sub-block, through the guards.
    ChainParameters chainParameters { parameterState };
    juce::AudioParameterBool* bypassParameter = nullptr;

    int maxSubBlockSize = 0;
    int processedChannels = 0;

    FuzzChain chain;

    // The quality of the state tree; a change tells the host the new latency
    // at once, from the thread that made it, and the chain switches at the
    // end of a fade of the wet path.
    QualityWatch qualityWatch { parameterState };
    std::array<std::atomic<int>, 2> latencyOfQuality { { 0, 0 } };
    std::atomic<bool> preparedOnce { false };
    FuzzChainSettings readSettings() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudoZedProcessor)
};
