#include "dsp/autogain/AutoGainEstimator.h"

#include "dsp/fuzz/FuzzCurves.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double guard = 1.0e-20;   // keeps silence from dividing by zero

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

    gainLaw.prepare (sampleRate);
    meter.prepare (sampleRate, target);

    LoudnessProbeBank::GridDriveGains gridDrive {};

    for (int m = 0; m < numModes; ++m)
        for (int i = 0; i < numGridPoints; ++i)
            gridDrive[(size_t) m][(size_t) i] = fuzzDriveGain ((FuzzMode) m, gridFuzz[(size_t) i]);

    probes.prepare (probeRate, gridDrive, probeLaneKernelsFor (target));
    eqCompensation.prepare();
    levelChange.reset();

    dryMonoSum = eqMonoSum = fuzzInputSum = 0.0;
    decimationCount = 0;
    stats = {};
}

void AutoGainEstimator::processBlock (const BlockSignals& in, int start, int numSamples, float* makeupGain) noexcept
{
    if (numSamples <= 0)
        return;

    eqCompensation.noteActive (in.eqActive);
    const auto end = start + numSamples;
    const auto stereo = in.numChannels > 1;
    const auto* dry1 = stereo ? in.dry[1] : in.dry[0];
    const auto* wet1 = stereo ? in.wet[1] : in.wet[0];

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

        meter.addRun (in.dry, in.wet, stereo, from, to);
        gainLaw.glideRun (in.dry[0], dry1, in.wet[0], wet1, stereo, from, to, gainsTo, makeupGain);

        eqCompensation.noteFade (in.eqFade[to - 1]);

        if (updates)
        {
            const auto last = to - 1;
            update (in.mode, in.fuzz[last], in.toneLowWeight[last], in.toneHighWeight[last]);
            makeupGain[last] = gainLaw.glideInBlock();
        }

        from = to;
    }
}

// The probes' inputs of a run: their sums go on sample by sample, and every
// decimation-th sample steps the probes, as the per-sample form does.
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

void AutoGainEstimator::stepProbes() noexcept
{
    const auto mean = [this] (double sum)
    {
        return (float) (decimationReciprocal > 0.0 ? sum * decimationReciprocal : sum / decimation);
    };

    const auto u = mean (fuzzInputSum);
    decimationCount = 0;
    fuzzInputSum = 0.0;

    probes.step (u, eqCompensation.isLiveEnabled(), mean (dryMonoSum), mean (eqMonoSum), decimation);
    dryMonoSum = eqMonoSum = 0.0;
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

void AutoGainEstimator::update (int mode, float fuzz, float c, float d) noexcept
{
    const auto n = meter.windowSamples();
    const auto dt = n / sampleRate;
    const auto dm = meter.windowDry() / n;

    stats.clock += dt;

    // A change of type, fuzz or tone moves the gain at once by what the
    // probes predict, instead of waiting for the measurement to follow.
    const auto settingsChanged = mode != stats.lastMode || differs (fuzz, stats.lastFuzz)
                              || differs (c, stats.lastToneLow) || differs (d, stats.lastToneHigh);

    if (stats.haveLast && settingsChanged && stats.calibrated)
    {
        const auto r = predictEnergy (mode, fuzz, c, d, true)
                     / predictEnergy (stats.lastMode, stats.lastFuzz, stats.lastToneLow, stats.lastToneHigh, true);
        gainLaw.compensate (r);
        stats.scaleWet (r);
    }

    stats.lastMode = mode;
    stats.lastFuzz = fuzz;
    stats.lastToneLow = c;
    stats.lastToneHigh = d;
    stats.haveLast = true;

    eqCompensation.update (mode, fuzz, c, d, dt, probeRate, shared());

    const auto signal = dm > 1.0e-5;              // about -50 dB
    stats.holdTime = signal ? 0.4 : std::max (stats.holdTime - dt, 0.0);
    const auto go = stats.active ? stats.holdTime > 0.0 : dm > 1.0e-9;

    eqCompensation.averageLiveWindow (go, n, dt, probes);

    if (go)
    {
        // A jump of more than 300 times (about 25 dB) is a new situation,
        // not a change of playing.
        if (! stats.calibrated || (signal && ! stats.active) || dm > 300.0 * stats.dryEnergy)
            recalibrate (mode, fuzz, c, d, n);

        stats.active = stats.active || signal;
        averageWindow (mode, fuzz, c, d, n, dt);

        // The measured wet energy corrects the prediction for whatever the
        // probes do not model (oversampling, stereo, the exact input).
        const auto q = (stats.wetFast + guard) / (stats.predictedFast + guard);
        const auto p = predictEnergy (mode, fuzz, c, d, true);
        gainLaw.follow (GainLaw::levelFor (stats.dryEnergy, p * q, guard), dt, stats.isFastFollowing());
    }

    gainLaw.setTarget (stats.dryEnergy);
    meter.clearWindow();
    probes.clearGridWindows();
}

// The window into the fast and slow averages, the grid probes' alongside.
void AutoGainEstimator::averageWindow (int mode, float fuzz, float c, float d, double n, double dt) noexcept
{
    const auto dm = meter.windowDry() / n;

    stats.fastElapsed += dt;
    const auto wf = std::min (std::max (2.0 * dt, dt / stats.fastElapsed), 1.0);
    stats.dryFast += (dm - stats.dryFast) * wf;
    stats.wetFast += (meter.windowWet() / n - stats.wetFast) * wf;
    stats.predictedFast += (predictEnergy (mode, fuzz, c, d, false) / n - stats.predictedFast) * wf;
    stats.crossFast += (meter.windowCross() / n - stats.crossFast) * wf;

    probes.moveGridFastTowardsWindow (n, wf);

    // A new level of playing: the slow averages start from it.
    levelChange.update (dt, n, meter.windowDry(), meter.windowWet(), meter.windowCross(), sampleRate, probes, stats);

    // Fast and slow apart by more than 8 times (about 9 dB) for over two
    // seconds: the slow averages hold an old situation.
    if (stats.slowAge > 2.0 && (stats.dryFast > 8.0 * stats.dryEnergy || stats.dryEnergy > 8.0 * stats.dryFast))
    {
        stats.divergenceTime += dt;

        if (stats.divergenceTime > 2.0)
        {
            stats.dryEnergy = stats.dryFast;
            stats.wetEnergy = stats.wetFast;
            stats.crossEnergy = stats.crossFast;

            probes.copyGridFastToSlow();

            stats.slowAge = 1.0;
            stats.divergenceTime = 0.0;
        }
    }
    else
    {
        stats.divergenceTime = 0.0;
    }

    stats.slowAge = std::min (stats.slowAge + dt, 4.0);
    const auto ws = std::min (dt / stats.slowAge, 1.0);
    stats.dryEnergy += (dm - stats.dryEnergy) * ws;
    stats.wetEnergy += (meter.windowWet() / n - stats.wetEnergy) * ws;
    stats.crossEnergy += (meter.windowCross() / n - stats.crossEnergy) * ws;

    probes.moveGridSlowTowardsWindow (n, ws);
}

void AutoGainEstimator::recalibrate (int mode, float fuzz, float c, float d, double n) noexcept
{
    stats.dryFast = meter.windowDry() / n;
    stats.slowAge = 0.0;
    stats.divergenceTime = 0.0;
    stats.fastElapsed = 0.0;
    stats.wetFast = meter.windowWet() / n;
    stats.crossFast = meter.windowCross() / n;
    stats.predictedFast = predictEnergy (mode, fuzz, c, d, false) / n;

    probes.setGridFastFromWindow (n);

    stats.calibrated = true;
    stats.fastUntil = stats.clock + 1.0;
}
