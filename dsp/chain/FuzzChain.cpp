#include "dsp/chain/FuzzChain.h"
#include "dsp/common/MonoMix.h"
#include "dsp/common/OutputGuard.h"
#include "dsp/fuzz/CurveAntiderivative.h"

#include <algorithm>
#include <cmath>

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

void FuzzChain::prepare (double sampleRate, int numChannels, int subBlockSize, const FuzzChainSettings& settings)
{
    hostSampleRate = sampleRate;
    maxSubBlockSize = std::max (1, subBlockSize);
    values = settings;

    // The kernels are chosen here only, never while audio runs.
    const auto simdTarget = chooseSimdTarget();

    if (values.highQuality)
        prepareHighQuality();

    // Fresh filter states at every prepare.
    oversampler.prepare (numChannels, maxSubBlockSize, simdTarget);
    highFuzz.prepare (numChannels, maxSubBlockSize, sampleRate, simdTarget, fuzzModeFromValue (values.mode),
                      values.fuzz);
    latencyOfQuality[0] = oversampler.getRoundedLatencySamples();
    latencyOfQuality[1] = (int) std::lround (highFuzz.getLatencyInSamples());
    currentHigh = requestedHigh = values.highQuality;
    latencySamples = latencyOfQuality[currentHigh ? 1 : 0];

    dryDelay.prepare (latencySamples);

    oversampledRate = 4.0 * sampleRate;
    toneControl.prepare (sampleRate);

    snapRamp (toneSmoothed, sampleRate, 0.02, values.tone);
    snapRamp (fuzzSmoothed, sampleRate, 0.03, values.fuzz);
    inputEqWatch.snapshot (values.inputEq);

    fuzzStage.setSimdTarget (simdTarget);
    inputEq.setSimdTarget (simdTarget);
    outputEq.setSimdTarget (simdTarget);
    currentMode = requestedMode = (int) fuzzModeFromValue (values.mode);
    resetFuzzModels ((FuzzMode) currentMode);
    snapRamp (modeFade, sampleRate, 0.008, 1.0f);

    volumeDbSeen = values.volume;
    volumeGainSeen = decibelsToGain (volumeDbSeen);
    snapRamp (fuzzDriveSmoothed, oversampledRate, 0.03, values.fuzz);
    snapRamp (volumeGain, sampleRate, 0.03, volumeGainSeen);
    snapRamp (mixAmount, sampleRate, 0.03, values.mix);

    dryBuffer.setSize (numChannels, maxSubBlockSize);

    for (auto* work : { &dryMono, &eqMono, &eqFadeTrace, &fuzzInputMono })
        work->assign ((size_t) maxSubBlockSize, 0.0f);

    gateGains.assign ((size_t) maxSubBlockSize, 1.0f);

    for (auto* work : { &volumeRun, &mixRun, &modeFadeRun, &bypassRun, &autoGainRun, &fuzzRun, &toneRun,
                        &toneLowRun, &toneHighRun, &makeupRun, &wetGainRun, &drySharePreRun, &blendRun,
                        &outputEqCopies[0], &outputEqCopies[1] })
        work->assign ((size_t) maxSubBlockSize, 0.0f);

    noiseGate.prepare (sampleRate, values.gate, values.gateRelease, values.gateFloor);

    inputEq.prepare (sampleRate, values.inputEq);
    outputEq.prepare (sampleRate, values.outputEq);

    snapRamp (bypassFade, sampleRate, 0.02, switchAmount (values.bypass));

    autoGainEstimator.prepare (sampleRate);

    snapRamp (autoGainFade, sampleRate, 0.05, switchAmount (values.autogain));
}

void FuzzChain::prepareHighQuality()
{
    buildAntiderivativeTables();
}

int FuzzChain::beginSubBlock (const FuzzChainSettings& settings, int availableSamples) noexcept
{
    values = settings;
    requestedMode = (int) fuzzModeFromValue (values.mode);
    // The high quality waits for its tables, which are built off this thread.
    requestedHigh = values.highQuality && antiderivativeTablesBuilt();
    const auto available = std::min (availableSamples, maxSubBlockSize);

    // A new fuzz type or quality fades the wet path out first; the switch
    // waits for 0.
    const auto asRequested = isAsRequested();
    modeFade.setTargetValue (asRequested ? 1.0f : 0.0f);

    if (asRequested)
        return available;

    if (modeFade.getCurrentValue() <= 0.0f)
    {
        switchMode (requestedMode);
        return available;
    }

    // The sub-block ends where the fade reaches 0, so the new type starts at
    // the same sample whatever the host's block size.
    return std::min (available, std::max (1, modeFade.getStepsRemaining()));
}

void FuzzChain::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    noiseGate.update (values.gate, values.gateRelease, values.gateFloor);
    detectGate (audio, numChannels, numSamples);

    // The dry copy is taken before the input EQ.
    copyDry (audio, numChannels, numSamples);

    fuzzDriveSmoothed.setTargetValue (values.fuzz);
    highFuzz.setDriveTarget (values.fuzz);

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

    if (inputEqWatch.poll (values.inputEq))
        autoGainEstimator.noteInputEqChange (isSwitchOn (values.inputEq.on));

    inputEqActive = inputEq.altersSignal();

    outputEq.noteSettings (values.outputEq);
    bypassFade.setTargetValue (switchAmount (values.bypass));

    runToneAndOutput (audio, numChannels, numSamples);
    repairAfterOutput (audio, numChannels, numSamples);

    if (! isAsRequested() && modeFade.getCurrentValue() <= 0.0f)
        switchMode (requestedMode);
}

bool FuzzChain::isAsRequested() const noexcept
{
    return requestedMode == currentMode && requestedHigh == currentHigh;
}

void FuzzChain::switchQuality() noexcept
{
    currentHigh = requestedHigh;
    latencySamples = latencyOfQuality[currentHigh ? 1 : 0];
    // The dry path takes the new latency; the wet path is silent here.
    dryDelay.prepare (latencySamples);

    // The path that was idle starts from silence, its drive at the knob.
    if (currentHigh)
    {
        highFuzz.reset ((FuzzMode) currentMode);
        highFuzz.snapDrive (values.fuzz);
    }
    else
    {
        oversampler.reset();
        snapRamp (fuzzDriveSmoothed, oversampledRate, 0.03, values.fuzz);
    }
}

void FuzzChain::switchMode (int mode) noexcept
{
    if (requestedHigh != currentHigh)
        switchQuality();

    currentMode = mode;
    resetFuzzModels ((FuzzMode) currentMode);
    modeFade.setTargetValue (1.0f);
}

void FuzzChain::repairAfterFuzz (float* const* audio, int numChannels, int numSamples) noexcept
{
    // A recursive filter that once holds NaN or infinity never recovers on
    // its own; whichever stage it was starts afresh.
    if (! OutputGuard::silenceNonFinite (audio, numChannels, numSamples))
        return;

    if (! inputEq.hasFiniteState())
        inputEq.prepare (hostSampleRate, values.inputEq);

    oversampler.reset();
    highFuzz.reset ((FuzzMode) currentMode);
    resetFuzzModels ((FuzzMode) currentMode);
}

void FuzzChain::repairAfterOutput (float* const* audio, int numChannels, int numSamples) noexcept
{
    // The bypassed output hides the wet path, so its state is checked too.
    if (! outputEq.hasFiniteState())
        outputEq.prepare (hostSampleRate, values.outputEq);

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

void FuzzChain::resetChain() noexcept
{
    oversampler.reset();
    highFuzz.reset ((FuzzMode) currentMode);
    resetFuzzModels ((FuzzMode) currentMode);
    toneControl.prepare (hostSampleRate);
    inputEq.prepare (hostSampleRate, values.inputEq);
    outputEq.prepare (hostSampleRate, values.outputEq);
    autoGainEstimator.prepare (hostSampleRate);
    noiseGate.prepare (hostSampleRate, values.gate, values.gateRelease, values.gateFloor);
}

void FuzzChain::detectGate (const float* const* audio, int numChannels, int numSamples) noexcept
{
    // Nothing is applied here: the output stage multiplies by the gain.
    noiseGate.process (audio, numChannels, gateGains.data(), numSamples);
}

void FuzzChain::copyDry (const float* const* audio, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        dryDelay.process (c, audio[c], dryBuffer.getWritePointer (c), numSamples);
}

void FuzzChain::runInputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    inputEq.noteSettings (values.inputEq);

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
void FuzzChain::runSettledInputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto onAmount = inputEq.getOnAmount();
    std::fill (eqFadeTrace.begin(), eqFadeTrace.begin() + numSamples, onAmount);

    monoMix (audio, numChannels, dryMono.data(), numSamples);

    // Flat, on or off: the audio is what it was.
    if (inputEq.passesUnchanged())
    {
        inputEq.notePassed (audio, numChannels, numSamples);
        std::copy (dryMono.begin(), dryMono.begin() + numSamples, eqMono.begin());
        return;
    }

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

void FuzzChain::runFuzz (float* const* audio, int numChannels, int numSamples) noexcept
{
    if (currentHigh)
    {
        highFuzz.process (audio, numChannels, numSamples, (FuzzMode) currentMode);
        return;
    }

    const auto oversampled = oversampler.processSamplesUp (audio, numChannels, numSamples);
    fuzzStage.process (oversampled, numChannels, fuzzDriveSmoothed, (FuzzMode) currentMode);
    oversampler.processSamplesDown (audio, numChannels, numSamples);
}

// Stage by stage over the whole sub-block, each with its state in
// registers; every sample gets the values the per-sample order gives it.
void FuzzChain::runToneAndOutput (float* const* audio, int numChannels, int numSamples) noexcept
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

void FuzzChain::runTone (float* const* audio, int numChannels, int numSamples) noexcept
{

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
void FuzzChain::runAutoGainAndFactors (const float* const* wet, int numChannels, int numSamples) noexcept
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

void FuzzChain::runOutputEq (float* const* audio, int numChannels, int numSamples) noexcept
{
    const auto onAmount = outputEq.getOnAmount();

    if ((onAmount >= 1.0f || onAmount <= 0.0f) && outputEq.passesUnchanged())
    {
        outputEq.notePassed (audio, numChannels, numSamples);
        return;
    }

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

void FuzzChain::resetFuzzModels (FuzzMode mode) noexcept
{
    fuzzStage.resetFuzzModels (mode, oversampledRate);
    highFuzz.resetFuzzModels (mode);
}
