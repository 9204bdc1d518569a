#include "plugin/RudoZedProcessor.h"
#include "dsp/common/BufferSanitiser.h"
#include "dsp/oversampling/FuzzOversampler.h"
#include "dsp/common/MonoMix.h"
#include "dsp/common/OutputGuard.h"

#include <algorithm>
#include <cmath>

// The audio path: preparation, the per-block frame and the stage order of one
// sub-block. The stages themselves live in dsp/.

namespace
{
    bool allFinite (std::initializer_list<double> values) noexcept
    {
        // x * 0 is 0 for every finite x and NaN otherwise.
        double probe = 0.0;

        for (const auto v : values)
            probe += v * 0.0;

        return juce::exactlyEqual (probe, 0.0);
    }
}

void RudoZedProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    processedChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    maxSubBlockSize = std::max (1, samplesPerBlock);
    values = readParameters();

    // The kernels are chosen here only, never while audio runs.
    const auto simdTarget = chooseSimdTarget();

    // Fresh filter states at every prepare.
    oversampler.prepare (processedChannels, maxSubBlockSize, simdTarget);
    latencySamplesReported = roundedLatencySamples (oversampler.getLatencyInSamples());
    // Notifies the host only when the value differs from the one it has.
    setLatencySamples (latencySamplesReported);

    dryDelay.prepare (latencySamplesReported);

    oversampledRate = 4.0 * sampleRate;
    toneControl.prepare (sampleRate);

    snapRamp (toneSmoothed, sampleRate, 0.02, values.tone);
    snapRamp (fuzzSmoothed, sampleRate, 0.03, values.fuzz);
    inputEqWatch.snapshot();

    fuzzStage.setSimdTarget (simdTarget);
    inputEq.setSimdTarget (simdTarget);
    outputEq.setSimdTarget (simdTarget);
    currentMode = (int) fuzzModeFromValue (values.mode);
    resetFuzzModels ((FuzzMode) currentMode);
    snapRamp (modeFade, sampleRate, 0.008, 1.0f);

    volumeDbSeen = values.volume;
    volumeGainSeen = decibelsToGain (volumeDbSeen);
    snapRamp (fuzzDriveSmoothed, oversampledRate, 0.03, values.fuzz);
    snapRamp (volumeGain, sampleRate, 0.03, volumeGainSeen);
    snapRamp (mixAmount, sampleRate, 0.03, values.mix);

    dryBuffer.setSize (processedChannels, maxSubBlockSize);

    for (auto* work : { &dryMono, &eqMono, &eqFadeTrace, &fuzzInputMono })
        work->assign ((size_t) maxSubBlockSize, 0.0f);

    gateGains.assign ((size_t) maxSubBlockSize, 1.0f);

    for (auto* work : { &volumeRun, &mixRun, &modeFadeRun, &bypassRun, &autoGainRun, &fuzzRun, &toneRun,
                        &toneLowRun, &toneHighRun, &makeupRun, &wetGainRun, &drySharePreRun, &blendRun,
                        &outputEqCopies[0], &outputEqCopies[1] })
        work->assign ((size_t) maxSubBlockSize, 0.0f);

    noiseGate.prepare (sampleRate, values.gate, values.gateRelease, values.gateFloor);

    inputEq.prepare (sampleRate);
    outputEq.prepare (sampleRate);

    snapRamp (bypassFade, sampleRate, 0.02, switchAmount (values.bypass));

    autoGainEstimator.prepare (sampleRate);

    snapRamp (autoGainFade, sampleRate, 0.05, switchAmount (values.autogain));
}

void RudoZedProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Not prepared: the host's buffer is not ours to touch yet.
    if (! oversampler.isPrepared() || maxSubBlockSize <= 0)
        return;

    // Every channel, also those beyond the processed ones.
    sanitiseBuffer (buffer);

    const auto numChannels = std::min (buffer.getNumChannels(), processedChannels);

    if (numChannels == 0)
        return;

    // Longer host blocks than announced are split, so no work array grows.
    const auto length = buffer.getNumSamples();

    for (int start = 0; start < length;)
    {
        juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), numChannels, start,
                                           std::min (maxSubBlockSize, length - start));
        start += processSubBlock (subBlock);
    }
}

int RudoZedProcessor::processSubBlock (juce::AudioBuffer<float>& available) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    values = readParameters();
    const auto requested = (int) fuzzModeFromValue (values.mode);

    const auto numChannels = std::min (available.getNumChannels(), 2);
    const auto numSamples = samplesBeforeModeSwitch (requested, available.getNumSamples());
    juce::AudioBuffer<float> block (available.getArrayOfWritePointers(), numChannels, 0, numSamples);
    auto* const* audio = block.getArrayOfWritePointers();

    raisePeaks (block, numChannels, numSamples, inputPeak);

    noiseGate.update (values.gate, values.gateRelease, values.gateFloor);
    detectGate (audio, numChannels, numSamples);

    // The dry copy is taken before the input EQ.
    copyDry (audio, numChannels, numSamples);

    fuzzDriveSmoothed.setTargetValue (values.fuzz);

    if (! juce::exactlyEqual (values.volume, volumeDbSeen))
    {
        volumeDbSeen = values.volume;
        volumeGainSeen = decibelsToGain (values.volume);
    }

    volumeGain.setTargetValue (volumeGainSeen);
    mixAmount.setTargetValue (values.mix);

    runInputEq (audio, numChannels, numSamples);
    runFuzz (audio, numChannels, numSamples);
    repairAfterFuzz (audio, numChannels, numSamples);

    toneSmoothed.setTargetValue (values.tone);
    fuzzSmoothed.setTargetValue (values.fuzz);
    autoGainFade.setTargetValue (switchAmount (values.autogain));

    if (inputEqWatch.poll())
        autoGainEstimator.noteInputEqChange (inputEqWatch.isEqOn());

    inputEqActive = inputEq.altersSignal();

    outputEq.pollParameters();
    bypassFade.setTargetValue (switchAmount (values.bypass));

    runToneAndOutput (audio, numChannels, numSamples);
    repairAfterOutput (audio, numChannels, numSamples);

    raisePeaks (block, numChannels, numSamples, outputPeak);

    if (requested != currentMode && modeFade.getCurrentValue() <= 0.0f)
        switchMode (requested);

    return numSamples;
}

RudoZedProcessor::SubBlockValues RudoZedProcessor::readParameters() const noexcept
{
    return { fuzzValue.load(), toneValue.load(), gateValue.load(), gateReleaseValue.load(),
             gateFloorValue.load(), volumeValue.load(), mixValue.load(), autogainValue.load(),
             bypassValue.load(), modeValue.load() };
}

int RudoZedProcessor::samplesBeforeModeSwitch (int requested, int available) noexcept
{
    // A new fuzz type fades the wet path out first; the switch waits for 0.
    modeFade.setTargetValue (requested == currentMode ? 1.0f : 0.0f);

    if (requested == currentMode)
        return available;

    if (modeFade.getCurrentValue() <= 0.0f)
    {
        switchMode (requested);
        return available;
    }

    // The sub-block ends where the fade reaches 0, so the new type starts at
    // the same sample whatever the host's block size.
    return std::min (available, std::max (1, modeFade.getStepsRemaining()));
}

void RudoZedProcessor::switchMode (int mode) noexcept
{
    currentMode = mode;
    resetFuzzModels ((FuzzMode) currentMode);
    modeFade.setTargetValue (1.0f);
}

void RudoZedProcessor::repairAfterFuzz (float* const* audio, int numChannels, int numSamples) noexcept
{
    // A recursive filter that once holds NaN or infinity never recovers on
    // its own; whichever stage it was starts afresh.
    if (! OutputGuard::silenceNonFinite (audio, numChannels, numSamples))
        return;

    if (! inputEq.hasFiniteState())
        inputEq.prepare (hostSampleRate);

    oversampler.reset();
    resetFuzzModels ((FuzzMode) currentMode);
}

void RudoZedProcessor::repairAfterOutput (float* const* audio, int numChannels, int numSamples) noexcept
{
    // The bypassed output hides the wet path, so its state is checked too.
    if (! outputEq.hasFiniteState())
        outputEq.prepare (hostSampleRate);

    const auto& tone = toneControl;

    if (! allFinite ({ tone.toneLowState[0], tone.toneLowState[1], tone.toneHighState[0], tone.toneHighState[1] }))
        toneControl.prepare (hostSampleRate);

    const auto& estimator = autoGainEstimator;

    if (! allFinite ({ estimator.getGainDb(), estimator.getDryEnergy(), estimator.getWetEnergy(),
                       estimator.getCrossEnergy() }))
        autoGainEstimator.prepare (hostSampleRate);

    if (! std::isfinite (noiseGate.getGain()))
        noiseGate.prepare (hostSampleRate, values.gate, values.gateRelease, values.gateFloor);

    // The last guard: nothing that is not a number leaves the plug-in, and
    // whatever made it is cleared.
    if (OutputGuard::silenceNonFinite (audio, numChannels, numSamples))
        resetChain();
}

void RudoZedProcessor::resetChain() noexcept
{
    oversampler.reset();
    resetFuzzModels ((FuzzMode) currentMode);
    toneControl.prepare (hostSampleRate);
    inputEq.prepare (hostSampleRate);
    outputEq.prepare (hostSampleRate);
    autoGainEstimator.prepare (hostSampleRate);
    noiseGate.prepare (hostSampleRate, values.gate, values.gateRelease, values.gateFloor);
}

void RudoZedProcessor::detectGate (const float* const* audio, int numChannels, int numSamples) noexcept
{
    // Nothing is applied here: the output stage multiplies by the gain.
    noiseGate.process (audio, numChannels, gateGains.data(), numSamples);
}

void RudoZedProcessor::copyDry (const float* const* audio, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        dryDelay.process (c, audio[c], dryBuffer.getWritePointer (c), numSamples);
}

void RudoZedProcessor::runInputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    inputEq.pollParameters();

    const auto onAmount = inputEq.getOnAmount();

    if (inputEq.isSettled() && (onAmount >= 1.0f || onAmount <= 0.0f))
    {
        runSettledInputEq (audio, numChannels, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            inputEq.advance();
            float x[2] = {}, y[2] = {};

            // The equalised value before the on/off crossfade feeds the estimator too.
            for (int c = 0; c < numChannels; ++c)
            {
                x[c] = audio[c][i];
                y[c] = inputEq.equalise (c, x[c]);
                audio[c][i] = inputEq.crossfade (x[c], y[c]);
            }

            dryMono[(size_t) i] = monoMix (x[0], x[1], numChannels);
            eqMono[(size_t) i] = monoMix (y[0], y[1], numChannels);
            eqFadeTrace[(size_t) i] = inputEq.getOnAmount();
        }
    }

    monoMix (audio, numChannels, fuzzInputMono.data(), numSamples);
}

// The same as the per-sample loop while nothing glides: the on/off amount is
// then 0 or 1, so each channel runs through its bands as a block.
void RudoZedProcessor::runSettledInputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto onAmount = inputEq.getOnAmount();
    std::fill (eqFadeTrace.begin(), eqFadeTrace.begin() + numSamples, onAmount);

    monoMix (audio, numChannels, dryMono.data(), numSamples);

    if (onAmount >= 1.0f)
    {
        inputEq.equaliseSettled (audio, numChannels, numSamples);
        monoMix (audio, numChannels, eqMono.data(), numSamples);
        return;
    }

    // Off: the filters keep running for a seamless switch-on, the audio
    // passes unchanged. The two channels' equalised copies are made in
    // eqMono and fuzzInputMono, which the caller fills afterwards anyway.
    float* copies[2] = { eqMono.data(), fuzzInputMono.data() };

    for (int c = 0; c < numChannels; ++c)
        std::copy (audio[c], audio[c] + numSamples, copies[c]);

    inputEq.equaliseSettled (copies, numChannels, numSamples);
    monoMix (copies, numChannels, eqMono.data(), numSamples);
}

void RudoZedProcessor::runFuzz (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto oversampled = oversampler.processSamplesUp (audio, numChannels, numSamples);
    fuzzStage.process (oversampled, numChannels, fuzzDriveSmoothed, (FuzzMode) currentMode);
    oversampler.processSamplesDown (audio, numChannels, numSamples);
}

// Stage by stage over the whole sub-block, each with its state in
// registers; every sample gets the values the per-sample order gives it.
void RudoZedProcessor::runToneAndOutput (float* const* audio, int numChannels, int numSamples) noexcept
{
    expandRamp (volumeGain, volumeRun.data(), numSamples);
    expandRamp (mixAmount, mixRun.data(), numSamples);
    expandRamp (modeFade, modeFadeRun.data(), numSamples);
    expandRamp (bypassFade, bypassRun.data(), numSamples);
    expandRamp (autoGainFade, autoGainRun.data(), numSamples);
    expandRamp (fuzzSmoothed, fuzzRun.data(), numSamples);

    // The toned wet signal replaces the fuzz output in the buffer.
    runTone (audio, numChannels, numSamples);
    runAutoGainAndFactors (audio, numChannels, numSamples);
    runOutputEq (audio, numChannels, numSamples);

    const OutputStage::FactorRuns factors { wetGainRun.data(), drySharePreRun.data(), blendRun.data() };

    for (int c = 0; c < numChannels; ++c)
        OutputStage::applyFactors (factors, gateGains.data(), bypassRun.data(), dryBuffer.getReadPointer (c),
                                   audio[c], numSamples);
}

void RudoZedProcessor::runTone (float* const* audio, int numChannels, int numSamples) noexcept
{
    toneControl.beginSubBlock();

    if (toneSmoothed.isSmoothing())
    {
        // A new pair of weights wherever the smoothed value moved.
        expandRamp (toneSmoothed, toneRun.data(), numSamples);
        toneControl.setTones (toneRun.data(), toneLowRun.data(), toneHighRun.data(), numSamples);
        toneControl.process (audio, numChannels, numSamples, toneLowRun.data(), toneHighRun.data());
        return;
    }

    // Settled: one pair of weights for the sub-block, taken at its first sample.
    toneControl.setTone (toneSmoothed.getTargetValue());
    std::fill (toneLowRun.begin(), toneLowRun.begin() + numSamples, toneControl.toneLowWeight);
    std::fill (toneHighRun.begin(), toneHighRun.begin() + numSamples, toneControl.toneHighWeight);
    toneControl.process (audio, numChannels, numSamples);
}

// The estimator's energies hold between two of its statistics updates, so
// the output stage's factors follow it run by run: the updating sample, the
// last of a run, already sees the new energies.
void RudoZedProcessor::runAutoGainAndFactors (const float* const* wet, int numChannels, int numSamples) noexcept
{
    AutoGainEstimator::BlockSignals signals;
    signals.dry = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (numChannels > 1 ? 1 : 0) };
    signals.wet = { wet[0], wet[numChannels > 1 ? 1 : 0] };
    signals.fuzzInput = fuzzInputMono.data();
    signals.dryMono = dryMono.data();
    signals.eqMono = eqMono.data();
    signals.eqFade = eqFadeTrace.data();
    signals.fuzz = fuzzRun.data();
    signals.toneLowWeight = toneLowRun.data();
    signals.toneHighWeight = toneHighRun.data();
    signals.numChannels = numChannels;
    signals.mode = currentMode;
    signals.eqActive = inputEqActive;
    signals.autoGainOn = isSwitchOn (values.autogain);

    const OutputStage::GainRuns gains { volumeRun.data(), mixRun.data(), modeFadeRun.data(), autoGainRun.data(),
                                        makeupRun.data() };
    const OutputStage::FactorRuns factors { wetGainRun.data(), drySharePreRun.data(), blendRun.data() };

    for (int from = 0; from < numSamples;)
    {
        const auto to = std::min (numSamples, from + autoGainEstimator.samplesUntilUpdate());
        const auto before = OutputStage::EstimatorEnergies::of (autoGainEstimator);

        autoGainEstimator.processBlock (signals, from, to - from, makeupRun.data());

        outputStage.computeFactors (gains, before, from, to - 1, factors);
        outputStage.computeFactors (gains, OutputStage::EstimatorEnergies::of (autoGainEstimator), to - 1, to, factors);
        from = to;
    }
}

void RudoZedProcessor::runOutputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto onAmount = outputEq.getOnAmount();

    if (outputEq.isSettled() && onAmount >= 1.0f)
    {
        outputEq.equaliseSettled (audio, numChannels, numSamples);
        return;
    }

    if (outputEq.isSettled() && onAmount <= 0.0f)
    {
        // Off: the filters keep running on a copy for a seamless switch-on,
        // the audio passes unchanged.
        float* copies[2] = { outputEqCopies[0].data(), outputEqCopies[1].data() };

        for (int c = 0; c < numChannels; ++c)
            std::copy (audio[c], audio[c] + numSamples, copies[c]);

        outputEq.equaliseSettled (copies, numChannels, numSamples);
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        outputEq.advance();

        for (int c = 0; c < numChannels; ++c)
            audio[c][k] = outputEq.processSample (c, audio[c][k]);
    }
}

void RudoZedProcessor::resetFuzzModels (FuzzMode mode) noexcept
{
    fuzzStage.resetFuzzModels (mode, oversampledRate);
}

void RudoZedProcessor::raisePeaks (const juce::AudioBuffer<float>& block, int numChannels, int numSamples,
                                   std::array<std::atomic<float>, 2>& slots) noexcept
{
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        const auto magnitude = block.getMagnitude (c, 0, numSamples);
        auto& slot = slots[(size_t) c];
        auto current = slot.load();

        // An atomic maximum: the editor may take the slot meanwhile.
        while (magnitude > current && ! slot.compare_exchange_weak (current, magnitude))
        {
        }
    }
}
