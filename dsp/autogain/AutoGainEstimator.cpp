#include "dsp/autogain/AutoGainEstimator.h"

#include "dsp/fuzz/FuzzCurves.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double guard = 1.0e-20;   // keeps silence from dividing by zero
    constexpr double maxGainDb = 36.0;
    constexpr double deadZoneDb = 0.35;

    // A knob move of the input EQ glides to within 0.2 % in about 50 ms.
    // Until then the live probes average over the last 10 ms, so the gain
    // moves with the glide; afterwards over all the time since, and once
    // that is a second the slow path takes over. The first 5 ms are too
    // few to go by.
    constexpr double eqGlideTime = 0.05;
    constexpr double eqGlideAverage = 0.01;
    constexpr double eqFirstEstimate = 0.005;
    constexpr double eqHandOverAge = 1.0;
    constexpr double liveEnergyFloor = 1.0e-14;

    float driveGainFor (int mode, float fuzz) noexcept
    {
        return fuzzDriveGain ((FuzzMode) mode, fuzz);
    }

    bool differs (float a, float b) noexcept
    {
        return ! juce::exactlyEqual (a, b);
    }
}

void AutoGainEstimator::prepare (double newSampleRate) noexcept
{
    prepare (newSampleRate, chooseSimdTarget());
}

void AutoGainEstimator::prepare (double newSampleRate, SimdTarget target) noexcept
{
    sampleRate = newSampleRate;
    // The probes need only the guitar band, so they run near 22 kHz whatever
    // the host rate, which keeps their cost flat.
    decimation = std::max (1, (int) (sampleRate / 22000.0));
    probeRate = sampleRate / decimation;
    // A power of two's reciprocal is exact, and the product then has the
    // bits of the quotient.
    decimationReciprocal = (decimation & (decimation - 1)) == 0 ? 1.0 / decimation : 0.0;
    gainCoeff = std::exp (-1.0 / (sampleRate * 0.002));
    peakDecay = std::exp (-1.0 / (sampleRate * 0.05));

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        dryWeighting[(size_t) ch].prepare (sampleRate);
        wetWeighting[(size_t) ch].prepare (sampleRate);
    }

    // The reference target keeps the filters one by one, the vector targets
    // run them as lanes; the same bits come out either way.
    prepareKWeightingLanes (weightingLanes, sampleRate);
    weightingKernels = kWeightingLaneKernelsFor (target);

    LoudnessProbeBank::GridDriveGains gridDrive {};

    for (int m = 0; m < numModes; ++m)
        for (int i = 0; i < numGridPoints; ++i)
            gridDrive[(size_t) m][(size_t) i] = driveGainFor (m, gridFuzz[(size_t) i]);

    probes.prepare (probeRate, gridDrive, probeLaneKernelsFor (target));
    liveMode = 0;
    liveFuzz = -1.0f;
    liveAge = 0.0;
    eqAmount = prevEqAmount = -1.0f;
    liveEnabled = inputEqActive = false;

    dryMonoSum = eqMonoSum = fuzzInputSum = 0.0;
    decimationCount = 0;
    windowSamples = windowDry = windowWet = windowCross = 0.0;
    dryEnergy = wetEnergy = crossEnergy = 0.0;
    dryRmsLimit = 0.0;
    dryFast = divergenceTime = fastElapsed = wetFast = crossFast = predictedFast = 0.0;
    dryPeak = wetPeak = 0.0;
    slowAge = holdTime = clock = fastUntil = 0.0;
    lastMode = 0;
    lastFuzz = lastToneLow = lastToneHigh = 0.0f;

    // Starts quiet until the first signal has been measured.
    gainDb = -12.0;
    gain = targetGain = 0.25;
    calibrated = active = haveLast = false;

    eqMoveBeforePre = eqMoveBeforePost = {};
    eqMoveApplied = 1.0;
    eqMoveSettle = eqMoveSlowAge = 0.0;
    eqMoveFuzz = 0.0f;
    eqMoveMode = 0;
    followingEqMove = eqMoveFromFlat = false;
}

float AutoGainEstimator::processSample (const float* dry, const float* wet, float fuzzInput, int numChannels,
                                        int mode, float fuzz, float toneLowWeight, float toneHighWeight,
                                        bool autoGainOn) noexcept
{
    const auto n = std::clamp (numChannels, 1, maxChannels);

    if (weightingKernels != nullptr)
    {
        // The lanes over a run of one sample.
        KWeightingRun run { { dry, dry + n - 1 }, { wet, wet + n - 1 }, n > 1, windowDry, windowWet, windowCross };
        weightingKernels->run (weightingLanes, run, 0, 1);
        windowDry = run.sumDry;
        windowWet = run.sumWet;
        windowCross = run.sumCross;
    }
    else
    {
        double dryDry = 0.0, wetWet = 0.0, wetDry = 0.0;

        for (int ch = 0; ch < n; ++ch)
        {
            const auto kd = dryWeighting[(size_t) ch].processSample (dry[ch]);
            const auto kw = wetWeighting[(size_t) ch].processSample (wet[ch]);
            dryDry += kd * kd;
            wetWet += kw * kw;
            wetDry += kw * kd;
        }

        // Halving is exact, so the product gives the bits of the division.
        const auto perChannel = n > 1 ? 0.5 : 1.0;
        windowDry += dryDry * perChannel;
        windowWet += wetWet * perChannel;
        windowCross += wetDry * perChannel;
    }

    float dryMax = 0.0f, wetMax = 0.0f;

    for (int ch = 0; ch < n; ++ch)
    {
        dryMax = std::max (dryMax, std::abs (dry[ch]));
        wetMax = std::max (wetMax, std::abs (wet[ch]));
    }

    decimationCount += 1;
    fuzzInputSum += fuzzInput;

    if (decimationCount >= decimation)
        stepProbes();

    dryPeak = std::max (dryPeak * peakDecay, (double) dryMax);
    wetPeak = std::max (wetPeak * peakDecay, (double) wetMax);

    windowSamples += 1.0;

    if (windowSamples >= samplesPerUpdate)
        update (mode, fuzz, toneLowWeight, toneHighWeight);

    return glideGain<false> (gain, targetGain, gainCoeff, dryRmsLimit, dryPeak, wetPeak, autoGainOn);
}

// The block form divides only near the ceiling; the per-sample form always
// does, and so stays the plain statement of the limit.
template <bool divideNearCeilingOnly>
float AutoGainEstimator::glideGain (double& g, double target, double coeff, double rmsLimit,
                                    double dryPeakNow, double wetPeakNow, bool autoGainOn) noexcept
{
    if (! autoGainOn)
    {
        g = 1.0 + (g - 1.0) * coeff;
        return (float) g;
    }

    g = target + (g - target) * coeff;

    // The wet peak may reach four times the dry peak (or twice the dry RMS)
    // and no more; only the returned gain is limited, not the glide.
    if (! (wetPeakNow > 0.0))
        return (float) g;

    const auto ceiling = 4.0 * std::max (rmsLimit, dryPeakNow);

    // Well below the ceiling the quotient exceeds g by far more than its
    // rounding, so the minimum is g: the division is only needed near it.
    constexpr double margin = 1.0 + 1.0e-6;

    if (divideNearCeilingOnly && g * wetPeakNow * margin < ceiling)
        return (float) g;

    return (float) std::min (g, ceiling / wetPeakNow);
}

void AutoGainEstimator::processBlock (const BlockSignals& in, int start, int numSamples, float* makeupGain) noexcept
{
    if (numSamples <= 0)
        return;

    inputEqActive = in.eqActive;
    const auto end = start + numSamples;

    // Runs that end where the statistics update, so everything the update
    // reads is complete and everything after it sees its results.
    for (int from = start; from < end;)
    {
        const auto untilUpdate = samplesUntilUpdate();
        const auto to = std::min (end, from + untilUpdate);
        const auto updates = to - from == untilUpdate;
        // The updating sample's gain glides towards the new target.
        const auto gainsTo = updates ? to - 1 : to;

        feedProbes (in, from, to);

        measureRun (in, from, to, gainsTo, makeupGain);

        eqAmount = in.eqFade[to - 1];

        if (updates)
        {
            const auto last = to - 1;
            update (in.mode, in.fuzz[last], in.toneLowWeight[last], in.toneHighWeight[last]);
            makeupGain[last] = glideGain<true> (gain, targetGain, gainCoeff, dryRmsLimit, dryPeak, wetPeak, in.autoGainOn);
        }

        from = to;
    }
}

// The probes' inputs of a run: their sums go on sample by sample, and every
// decimation-th sample steps the probes, as processSample() does.
void AutoGainEstimator::feedProbes (const BlockSignals& in, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        dryMonoSum += in.dryMono[k];
        eqMonoSum += in.eqMono[k];
        decimationCount += 1;
        fuzzInputSum += in.fuzzInput[k];

        if (decimationCount >= decimation)
            stepProbes();
    }
}

// The weightings, window sums, peaks and gains of a run that reaches at
// most up to a statistics update, with every state in a local so it stays
// in a register; gains only below gainsTo.
void AutoGainEstimator::measureRun (const BlockSignals& in, int from, int to, int gainsTo, float* makeupGain) noexcept
{
    const auto stereo = in.numChannels > 1;
    const auto* dry0 = in.dry[0];
    const auto* wet0 = in.wet[0];
    const auto* dry1 = stereo ? in.dry[1] : in.dry[0];
    const auto* wet1 = stereo ? in.wet[1] : in.wet[0];

    if (weightingKernels != nullptr)
    {
        KWeightingRun run { { dry0, dry1 }, { wet0, wet1 }, stereo, windowDry, windowWet, windowCross };
        weightingKernels->run (weightingLanes, run, from, to);
        windowDry = run.sumDry;
        windowWet = run.sumWet;
        windowCross = run.sumCross;
    }
    else
    {
        // The reference: the filters one by one.
        const auto perChannel = stereo ? 0.5 : 1.0;
        auto sumDry = windowDry, sumWet = windowWet, sumCross = windowCross;
        auto dryWeights = dryWeighting;
        auto wetWeights = wetWeighting;

        for (int k = from; k < to; ++k)
        {
            double dryDry = 0.0, wetWet = 0.0, wetDry = 0.0;
            const float dryIn[maxChannels] { dry0[k], dry1[k] };
            const float wetIn[maxChannels] { wet0[k], wet1[k] };

            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            {
                const auto kd = dryWeights[(size_t) ch].processSample (dryIn[ch]);
                const auto kw = wetWeights[(size_t) ch].processSample (wetIn[ch]);
                dryDry += kd * kd;
                wetWet += kw * kw;
                wetDry += kw * kd;
            }

            sumDry += dryDry * perChannel;
            sumWet += wetWet * perChannel;
            sumCross += wetDry * perChannel;
        }

        dryWeighting = dryWeights;
        wetWeighting = wetWeights;
        windowDry = sumDry;
        windowWet = sumWet;
        windowCross = sumCross;
    }

    const auto decay = peakDecay, target = targetGain, coeff = gainCoeff, rmsLimit = dryRmsLimit;
    const auto autoGainOn = in.autoGainOn;
    auto peakDry = dryPeak, peakWet = wetPeak, g = gain;

    // The peaks and the gain glide in a loop of their own: the two loops
    // are each short enough to keep all their states in registers.
    for (int k = from; k < to; ++k)
    {
        auto dryMax = std::max (0.0f, std::abs (dry0[k]));
        auto wetMax = std::max (0.0f, std::abs (wet0[k]));

        if (stereo)
        {
            dryMax = std::max (dryMax, std::abs (dry1[k]));
            wetMax = std::max (wetMax, std::abs (wet1[k]));
        }

        peakDry = std::max (peakDry * decay, (double) dryMax);
        peakWet = std::max (peakWet * decay, (double) wetMax);

        if (k < gainsTo)
            makeupGain[k] = glideGain<true> (g, target, coeff, rmsLimit, peakDry, peakWet, autoGainOn);
    }

    dryPeak = peakDry;
    wetPeak = peakWet;
    gain = g;
    windowSamples += to - from;
}

void AutoGainEstimator::stepProbes() noexcept
{
    const auto mean = [this] (double sum)
    {
        return (float) (decimationReciprocal > 0.0 ? sum * decimationReciprocal : sum / decimation);
    };

    const auto u = mean (fuzzInputSum);
    decimationCount = 0;
    fuzzInputSum = 0.0;

    probes.step (u, liveEnabled, mean (dryMonoSum), mean (eqMonoSum), decimation);
    dryMonoSum = eqMonoSum = 0.0;
}

void AutoGainEstimator::noteInputEqChange (bool inputEqOn) noexcept
{
    // With the EQ fully on, the live probes measure what the new settings do
    // to the fuzz, so the slow averages keep their age. The fast averages
    // start over, to learn soon how far the real fuzz strays from the probes
    // at the new settings, and the gain follows them for the fast period.
    if (calibrated && inputEqOn && eqAmount >= 1.0f && (followingEqMove || startFollowingEqMove()))
    {
        eqMoveSettle = eqGlideTime;
        liveAge = std::min (liveAge, eqGlideAverage);
        fastElapsed = std::min (fastElapsed, eqGlideTime);
        fastUntil = clock + 1.0;
        return;
    }

    liveAge = std::min (liveAge, 0.4);

    if (inputEqOn)
    {
        slowAge = std::min (slowAge, 0.4);
        fastUntil = clock + 1.0;
    }
}

bool AutoGainEstimator::startFollowingEqMove() noexcept
{
    // A flat EQ changes nothing, so its ratio is 1 without a measurement.
    eqMoveFromFlat = ! liveEnabled && ! inputEqActive;

    if (! eqMoveFromFlat)
    {
        if (! liveEnabled || liveAge <= 0.25
            || probes.livePreSlow().toned (lastToneLow, lastToneHigh) <= liveEnergyFloor
            || probes.livePostSlow().toned (lastToneLow, lastToneHigh) <= liveEnergyFloor)
            return false;

        eqMoveBeforePre = probes.livePreSlow();
        eqMoveBeforePost = probes.livePostSlow();
    }

    eqMoveMode = lastMode;
    eqMoveFuzz = lastFuzz;
    eqMoveApplied = 1.0;
    eqMoveSlowAge = slowAge;
    liveAge = 0.0;
    followingEqMove = true;
    return true;
}

double AutoGainEstimator::predictEnergy (int mode, float fuzz, float darkWeight, float brightWeight, bool slow) const noexcept
{
    int lower = 4;

    if (fuzz <= 0.1f)       lower = 0;
    else if (fuzz <= 0.22f) lower = 1;
    else if (fuzz <= 0.4f)  lower = 2;
    else if (fuzz <= 0.65f) lower = 3;

    const auto from = gridFuzz[(size_t) lower];
    const auto to = gridFuzz[(size_t) lower + 1];
    const auto t = std::clamp ((fuzz - from) / (to - from), 0.0f, 1.0f);

    const auto energyOf = [&] (int point)
    {
        return (slow ? probes.gridSlow (mode, point) : probes.gridWindow (mode, point)).toned (darkWeight, brightWeight);
    };

    const auto e0 = energyOf (lower);
    const auto e1 = energyOf (lower + 1);
    return std::max (e0 + t * (e1 - e0), 0.0) + guard;
}

void AutoGainEstimator::scaleWetStatistics (double ratio, bool includeProbes) noexcept
{
    const auto root = std::sqrt (ratio);
    wetEnergy *= ratio;
    wetFast *= ratio;
    crossEnergy *= root;
    crossFast *= root;
    predictedFast *= ratio;

    if (includeProbes)
        probes.scaleGridAverages (ratio);
}

void AutoGainEstimator::update (int mode, float fuzz, float c, float d) noexcept
{
    const auto n = windowSamples;
    const auto dt = n / sampleRate;
    const auto dm = windowDry / n;

    clock += dt;

    // A change of type, fuzz or tone moves the gain at once by what the
    // probes predict, instead of waiting for the measurement to follow.
    const auto settingsChanged = mode != lastMode || differs (fuzz, lastFuzz)
                              || differs (c, lastToneLow) || differs (d, lastToneHigh);

    if (haveLast && settingsChanged && calibrated)
    {
        const auto r = predictEnergy (mode, fuzz, c, d, true)
                     / predictEnergy (lastMode, lastFuzz, lastToneLow, lastToneHigh, true);
        gainDb -= 10.0 * std::log10 (r);
        scaleWetStatistics (r, false);
    }

    lastMode = mode;
    lastFuzz = fuzz;
    lastToneLow = c;
    lastToneHigh = d;
    haveLast = true;

    inputEqStep (mode, fuzz, c, d);

    const auto signal = dm > 1.0e-5;              // about -50 dB
    holdTime = signal ? 0.4 : std::max (holdTime - dt, 0.0);
    const auto go = active ? holdTime > 0.0 : dm > 1.0e-9;

    if (go && liveEnabled)
    {
        liveAge = std::min (liveAge + dt, 4.0);
        const auto w = std::min (dt / liveAge, 1.0);
        probes.moveLiveSlowTowardsWindow (n, w);
    }

    probes.clearLiveWindows();

    if (go)
    {
        // A jump of more than 300 times (about 25 dB) is a new situation,
        // not a change of playing.
        if (! calibrated || (signal && ! active) || dm > 300.0 * dryEnergy)
            recalibrate (mode, fuzz, c, d, n);

        active = active || signal;

        fastElapsed += dt;
        const auto wf = std::min (std::max (2.0 * dt, dt / fastElapsed), 1.0);
        dryFast += (dm - dryFast) * wf;
        wetFast += (windowWet / n - wetFast) * wf;
        predictedFast += (predictEnergy (mode, fuzz, c, d, false) / n - predictedFast) * wf;
        crossFast += (windowCross / n - crossFast) * wf;

        probes.moveGridFastTowardsWindow (n, wf);

        // Fast and slow apart by more than 8 times (about 9 dB) for over two
        // seconds: the slow averages hold an old situation.
        if (slowAge > 2.0 && (dryFast > 8.0 * dryEnergy || dryEnergy > 8.0 * dryFast))
        {
            divergenceTime += dt;

            if (divergenceTime > 2.0)
            {
                dryEnergy = dryFast;
                wetEnergy = wetFast;
                crossEnergy = crossFast;

                probes.copyGridFastToSlow();

                slowAge = 1.0;
                divergenceTime = 0.0;
            }
        }
        else
        {
            divergenceTime = 0.0;
        }

        slowAge = std::min (slowAge + dt, 4.0);
        const auto ws = std::min (dt / slowAge, 1.0);
        dryEnergy += (dm - dryEnergy) * ws;
        wetEnergy += (windowWet / n - wetEnergy) * ws;
        crossEnergy += (windowCross / n - crossEnergy) * ws;

        probes.moveGridSlowTowardsWindow (n, ws);

        // The measured wet energy corrects the prediction for whatever the
        // probes do not model (oversampling, stereo, the exact input).
        const auto q = (wetFast + guard) / (predictedFast + guard);
        const auto p = predictEnergy (mode, fuzz, c, d, true);
        const auto desired = std::min (10.0 * std::log10 ((dryEnergy + guard) / (p * q + guard)), maxGainDb);
        const auto err = desired - gainDb;

        if (fastUntil > clock)
        {
            const auto tau = err < 0.0 ? 0.005 : 0.03;
            gainDb += (1.0 - std::exp (-dt / tau)) * err;
        }
        else if (std::abs (err) > deadZoneDb)
        {
            // 0.2 dB per second plus 2 dB per second per dB outside the dead zone.
            const auto outside = std::abs (err) - deadZoneDb;
            const auto move = std::min ((2.0 * outside + 0.2) * dt, outside);
            gainDb += err > 0.0 ? move : -move;
        }
    }

    targetGain = std::pow (10.0, std::min (gainDb, maxGainDb) / 20.0);
    dryRmsLimit = 2.0 * std::sqrt (dryEnergy);

    windowSamples = windowDry = windowWet = windowCross = 0.0;

    probes.clearGridWindows();
}

void AutoGainEstimator::recalibrate (int mode, float fuzz, float c, float d, double n) noexcept
{
    dryFast = windowDry / n;
    slowAge = 0.0;
    divergenceTime = 0.0;
    fastElapsed = 0.0;
    wetFast = windowWet / n;
    crossFast = windowCross / n;
    predictedFast = predictEnergy (mode, fuzz, c, d, false) / n;

    probes.setGridFastFromWindow (n);

    calibrated = true;
    fastUntil = clock + 1.0;
}

void AutoGainEstimator::inputEqStep (int mode, float fuzz, float c, float d) noexcept
{
    if (prevEqAmount < 0.0f)
        prevEqAmount = eqAmount;

    const auto delta = eqAmount - prevEqAmount;
    prevEqAmount = eqAmount;

    if (differs (delta, 0.0f))
    {
        const auto ePre = probes.livePreSlow().toned (c, d);
        const auto ePost = probes.livePostSlow().toned (c, d);
        const auto usable = liveEnabled && liveAge > 0.25 && ePre > liveEnergyFloor && ePost > liveEnergyFloor;

        // A switch in the middle of a knob move: the fade takes over, from
        // the live ratio if it has seen enough of the new settings, else from
        // the state before the move.
        if (followingEqMove)
        {
            followingEqMove = false;

            if (! usable)
                applyEqMoveStep (1.0 / eqMoveApplied);
        }

        if (usable)
        {
            // The part of the on/off fade since the last update, applied as
            // the matching fraction (in dB) of the EQ's measured effect.
            if (calibrated)
            {
                const auto ratio = std::max (std::min (ePost / ePre, 10000.0), 1.0e-4);
                const auto o = std::pow (ratio, (double) delta);
                gainDb -= 10.0 * std::log10 (o);
                scaleWetStatistics (o, true);
            }
        }
        else if (inputEqActive || liveEnabled)
        {
            slowAge = std::min (slowAge, 0.4);
            fastUntil = clock + 1.0;
        }
    }

    if (inputEqActive)
    {
        if (! liveEnabled)
            liveAge = 0.0;

        liveEnabled = true;

        if (mode != liveMode)
        {
            probes.prepareLiveModels ((FuzzMode) mode, probeRate);
            liveMode = mode;
            liveAge = 0.0;
            liveFuzz = -1.0f;
        }

        if (differs (fuzz, liveFuzz))
        {
            probes.setLiveDriveGain (driveGainFor (mode, fuzz));
            liveFuzz = fuzz;
            liveAge = std::min (liveAge, 0.4);
        }
    }
    else
    {
        liveEnabled = false;
    }

    followEqMove (mode, fuzz, c, d);
}

// A knob move with the EQ on is compensated by how much the live probes'
// ratio (after over before the EQ, for the present tone) has changed since
// the move: at every update the part of that change not applied yet moves
// the gain and scales the wet statistics and the probes, as the on/off fade
// does. The live averages restart at the move; once they hold a second after
// the glide (or the EQ is flat again, ratio 1) the last step is taken and the
// slow path, which agrees with the gain, carries on.
void AutoGainEstimator::followEqMove (int mode, float fuzz, float c, float d) noexcept
{
    if (! followingEqMove)
        return;

    // The live probes no longer stand for the setting the move started
    // from, or the slow averages were rebuilt from new windows: the slow
    // path takes over.
    if (! calibrated || mode != eqMoveMode || differs (fuzz, eqMoveFuzz) || slowAge < eqMoveSlowAge)
    {
        followingEqMove = false;

        if (calibrated)
        {
            slowAge = std::min (slowAge, 0.4);
            fastUntil = clock + 1.0;
        }

        return;
    }

    // The fast period lasts at least as long as the move is followed.
    eqMoveSlowAge = slowAge;
    fastUntil = std::max (fastUntil, clock + 0.01);

    double ratioNow = 1.0;   // a flat EQ again: nothing to measure
    bool done = ! liveEnabled;

    if (liveEnabled)
    {
        if (eqMoveSettle > 0.0)
        {
            eqMoveSettle -= windowSamples / sampleRate;
            liveAge = std::min (liveAge, eqGlideAverage);
        }

        const auto ePre = probes.livePreSlow().toned (c, d);
        const auto ePost = probes.livePostSlow().toned (c, d);

        if (liveAge < eqFirstEstimate || ePre <= liveEnergyFloor || ePost <= liveEnergyFloor)
            return;

        ratioNow = ePost / ePre;
        done = eqMoveSettle <= 0.0 && liveAge >= eqHandOverAge;
    }

    auto ratioBefore = 1.0;

    if (! eqMoveFromFlat)
    {
        const auto before = eqMoveBeforePre.toned (c, d);
        const auto after = eqMoveBeforePost.toned (c, d);

        if (before <= liveEnergyFloor || after <= liveEnergyFloor)
            return;

        ratioBefore = after / before;
    }

    // Only the part not applied yet moves the gain; the wet statistics and
    // the probes move with it, so the slow path agrees with the new gain.
    applyEqMoveStep (std::clamp (ratioNow / ratioBefore, 1.0e-4, 1.0e4) / eqMoveApplied);
    followingEqMove = ! done;
}

void AutoGainEstimator::applyEqMoveStep (double ratio) noexcept
{
    gainDb -= 10.0 * std::log10 (ratio);
    scaleWetStatistics (ratio, true);
    eqMoveApplied *= ratio;
}
