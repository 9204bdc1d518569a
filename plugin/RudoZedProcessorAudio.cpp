#include "plugin/RudoZedProcessor.h"
#include "dsp/BufferSanitiser.h"
#include "dsp/FuzzOversampler.h"
#include "dsp/MonoMix.h"

#include <algorithm>
#include <cmath>

// The audio path: preparation, the per-block frame and the stage order of one
// sub-block. The stages themselves live in dsp/.

void RudoZedProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostSampleRate = sampleRate;
    processedChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    maxSubBlockSize = std::max (1, samplesPerBlock);

    oversampler = makeFuzzOversampler (processedChannels, maxSubBlockSize);
    latencySamplesReported = roundedLatencySamples (*oversampler);
    // Notifies the host only when the value differs from the one it has.
    setLatencySamples (latencySamplesReported);

    dryDelay.prepare (latencySamplesReported);

    oversampledRate = 4.0 * sampleRate;
    toneControl.prepare (sampleRate);

    snapRamp (toneSmoothed, sampleRate, 0.02, toneValue->load());
    snapRamp (fuzzSmoothed, sampleRate, 0.03, fuzzValue->load());
    inputEqWatch.snapshot();

    // The kernels are chosen here only, never while audio runs.
    fuzzStage.setSimdTarget (chooseSimdTarget());
    currentMode = (int) requestedMode();
    resetFuzzModels (requestedMode());
    snapRamp (modeFade, sampleRate, 0.008, 1.0f);

    volumeDbSeen = volumeValue->load();
    volumeGainSeen = decibelsToGain (volumeDbSeen);
    snapRamp (fuzzDriveSmoothed, oversampledRate, 0.03, fuzzValue->load());
    snapRamp (volumeGain, sampleRate, 0.03, volumeGainSeen);
    snapRamp (mixAmount, sampleRate, 0.03, mixValue->load());

    dryBuffer.setSize (processedChannels, maxSubBlockSize);

    for (auto* work : { &dryMono, &eqMono, &eqFadeTrace, &fuzzInputMono })
        work->assign ((size_t) maxSubBlockSize, 0.0f);

    gateGains.assign ((size_t) maxSubBlockSize, 1.0f);
    outputFactors.assign ((size_t) maxSubBlockSize, {});

    noiseGate.prepare (sampleRate, gateValue->load(), gateReleaseValue->load(), gateFloorValue->load());

    inputEq.prepare (sampleRate);
    outputEq.prepare (sampleRate);

    snapRamp (bypassFade, sampleRate, 0.02, switchAmount (bypassValue->load()));

    autoGainEstimator.prepare (sampleRate);

    snapRamp (autoGainFade, sampleRate, 0.05, switchAmount (autogainValue->load()));
}

void RudoZedProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Not prepared: the host's buffer is not ours to touch yet.
    if (oversampler == nullptr || maxSubBlockSize <= 0)
        return;

    // Every channel, also those beyond the processed ones.
    sanitiseBuffer (buffer);

    const auto numChannels = std::min (buffer.getNumChannels(), processedChannels);

    if (numChannels == 0)
        return;

    // Longer host blocks than announced are split, so no work array grows.
    const auto length = buffer.getNumSamples();

    for (int start = 0; start < length; start += maxSubBlockSize)
    {
        juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), numChannels, start,
                                           std::min (maxSubBlockSize, length - start));
        processSubBlock (subBlock);
    }
}

void RudoZedProcessor::processSubBlock (juce::AudioBuffer<float>& block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = std::min (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    auto* const* audio = block.getArrayOfWritePointers();

    raisePeaks (block, numChannels, numSamples, inputPeak);

    noiseGate.update (gateValue->load(), gateReleaseValue->load(), gateFloorValue->load());
    detectGate (audio, numChannels, numSamples);

    // The dry copy is taken before the input EQ.
    copyDry (audio, numChannels, numSamples);

    fuzzDriveSmoothed.setTargetValue (fuzzValue->load());

    if (const auto volumeDb = volumeValue->load(); ! juce::exactlyEqual (volumeDb, volumeDbSeen))
    {
        volumeDbSeen = volumeDb;
        volumeGainSeen = decibelsToGain (volumeDb);
    }

    volumeGain.setTargetValue (volumeGainSeen);
    mixAmount.setTargetValue (mixValue->load());

    runInputEq (audio, numChannels, numSamples);
    runFuzz (audio, numChannels, numSamples);

    toneSmoothed.setTargetValue (toneValue->load());
    fuzzSmoothed.setTargetValue (fuzzValue->load());
    autoGainFade.setTargetValue (switchAmount (autogainValue->load()));

    if (inputEqWatch.poll())
        autoGainEstimator.noteInputEqChange (inputEqWatch.isEqOn());

    inputEqActive = inputEq.altersSignal();

    // A new fuzz type fades the wet path out first; the switch waits for 0.
    const auto requested = (int) requestedMode();
    modeFade.setTargetValue (requested == currentMode ? 1.0f : 0.0f);

    outputEq.pollParameters();
    bypassFade.setTargetValue (switchAmount (bypassValue->load()));

    runToneAndOutput (audio, numChannels, numSamples);

    raisePeaks (block, numChannels, numSamples, outputPeak);

    if (requested != currentMode && modeFade.getCurrentValue() <= 0.0f)
    {
        currentMode = requested;
        resetFuzzModels ((FuzzMode) currentMode);
        modeFade.setTargetValue (1.0f);
    }
}

void RudoZedProcessor::detectGate (const float* const* audio, int numChannels, int numSamples) noexcept
{
    // Nothing is applied here: the output stage multiplies by the gain.
    for (int i = 0; i < numSamples; ++i)
    {
        float level = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            level = std::max (level, std::abs (audio[c][i]));

        gateGains[(size_t) i] = noiseGate.processSample (level);
    }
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

    for (int i = 0; i < numSamples; ++i)
        fuzzInputMono[(size_t) i] = monoMix (audio[0][i], numChannels > 1 ? audio[1][i] : 0.0f, numChannels);
}

// The same as the per-sample loop while nothing glides: the on/off amount is
// then 0 or 1, so each channel runs through its bands as a block.
void RudoZedProcessor::runSettledInputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto onAmount = inputEq.getOnAmount();
    std::fill (eqFadeTrace.begin(), eqFadeTrace.begin() + numSamples, onAmount);

    for (int i = 0; i < numSamples; ++i)
        dryMono[(size_t) i] = monoMix (audio[0][i], numChannels > 1 ? audio[1][i] : 0.0f, numChannels);

    if (onAmount >= 1.0f)
    {
        if (numChannels > 1)
            inputEq.equaliseSettled (audio[0], audio[1], numSamples);
        else
            inputEq.equaliseSettled (0, audio[0], numSamples);

        for (int i = 0; i < numSamples; ++i)
            eqMono[(size_t) i] = monoMix (audio[0][i], numChannels > 1 ? audio[1][i] : 0.0f, numChannels);

        return;
    }

    // Off: the filters keep running for a seamless switch-on, the audio
    // passes unchanged. The two channels' equalised copies are made in
    // eqMono and fuzzInputMono, which the caller fills afterwards anyway.
    float* copies[2] = { eqMono.data(), fuzzInputMono.data() };

    for (int c = 0; c < numChannels; ++c)
        std::copy (audio[c], audio[c] + numSamples, copies[c]);

    if (numChannels > 1)
        inputEq.equaliseSettled (copies[0], copies[1], numSamples);
    else
        inputEq.equaliseSettled (0, copies[0], numSamples);

    for (int i = 0; i < numSamples; ++i)
        eqMono[(size_t) i] = monoMix (copies[0][i], numChannels > 1 ? copies[1][i] : 0.0f, numChannels);
}

void RudoZedProcessor::runFuzz (float* const* audio, int numChannels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> host (audio, (size_t) numChannels, (size_t) numSamples);
    const auto oversampled = oversampler->processSamplesUp (host);
    fuzzStage.process (oversampled, numChannels, fuzzDriveSmoothed, (FuzzMode) currentMode);
    oversampler->processSamplesDown (host);
}

void RudoZedProcessor::runToneAndOutput (float* const* audio, int numChannels, int numSamples) noexcept
{
    toneControl.beginSubBlock();
    const auto autoGainOn = isSwitchOn (autogainValue->load());

    // A settled output EQ can run over the block once the toned samples are
    // known: its filters then keep their states in registers.
    const auto outputEqInBlocks = outputEq.isSettled() && outputEq.getOnAmount() >= 1.0f;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto volume = volumeGain.getNextValue();
        const auto mix = mixAmount.getNextValue();
        const auto fade = modeFade.getNextValue();
        const auto bypass = bypassFade.getNextValue();

        outputEq.advance();

        const auto autoGain = autoGainFade.getNextValue();
        const auto fuzzNow = fuzzSmoothed.getNextValue();
        toneControl.setTone (toneSmoothed.getNextValue());

        float wet[2] = {}, dry[2] = {};

        for (int c = 0; c < numChannels; ++c)
        {
            wet[c] = toneControl.processSample (c, audio[c][k]);
            dry[c] = dryBuffer.getSample (c, k);
        }

        autoGainEstimator.addInputAnalysis (dryMono[(size_t) k], eqMono[(size_t) k], eqFadeTrace[(size_t) k],
                                            inputEqActive);
        const auto makeupGain = autoGainEstimator.processSample (dry, wet, fuzzInputMono[(size_t) k], numChannels,
                                                                 currentMode, fuzzNow, toneControl.toneLowWeight,
                                                                 toneControl.toneHighWeight,
                                                                 autoGainOn);

        outputStage.beginSample ({ volume, mix, fade, bypass, autoGain, makeupGain, gateGains[(size_t) k] },
                                 autoGainEstimator);

        if (outputEqInBlocks)
        {
            outputFactors[(size_t) k] = outputStage.getFactors();

            for (int c = 0; c < numChannels; ++c)
                audio[c][k] = wet[c];
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                audio[c][k] = outputStage.processChannel (dry[c], outputEq.processSample (c, wet[c]));
        }
    }

    if (! outputEqInBlocks)
        return;

    if (numChannels > 1)
        outputEq.equaliseSettled (audio[0], audio[1], numSamples);
    else
        outputEq.equaliseSettled (0, audio[0], numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* dry = dryBuffer.getReadPointer (c);

        for (int k = 0; k < numSamples; ++k)
            audio[c][k] = OutputStage::processChannel (outputFactors[(size_t) k], dry[k], audio[c][k]);
    }
}

void RudoZedProcessor::resetFuzzModels (FuzzMode mode) noexcept
{
    fuzzStage.resetFuzzModels (mode, oversampledRate);
}

FuzzMode RudoZedProcessor::requestedMode() const noexcept
{
    return fuzzModeFromValue (modeValue->load());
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
