/*
 * Moves the makeup gain in two stages: a level in dB that changes once per statistics update, and
 * a linear gain that chases it sample by sample. A level moved by follow() reaches the linear gain
 * only through setTarget(), so that has to be called afterwards. prepare() comes first, as both
 * smoothing coefficients depend on the sample rate.
 */
#include "dsp/autogain/GainLaw.h"

namespace
{
    constexpr double deadZoneDb = 0.35;
}

void GainLaw::prepare (double sampleRate) noexcept
{
    // Time constants of 2 ms for the gain and 50 ms for the peaks; at 48 kHz the gain keeps exp
    // (-1 / 96), about 0.9896, of its distance per sample.
    gainCoeff = std::exp (-1.0 / (sampleRate * 0.002));
    peakDecay = std::exp (-1.0 / (sampleRate * 0.05));
    dryRmsLimit = 0.0;
    dryPeak = wetPeak = 0.0;
    gainDb = -12.0;
    gain = targetGain = 0.25;
}

void GainLaw::follow (double desiredDb, double dt, bool fastFollowing) noexcept
{
    const auto err = desiredDb - gainDb;

    if (fastFollowing)
    {
        const auto tau = err < 0.0 ? 0.005 : 0.03;
        gainDb += (1.0 - std::exp (-dt / tau)) * err;
    }
    else if (std::abs (err) > deadZoneDb)
    {
        // 0.2 dB per second plus 2 dB per second per dB outside the dead zone.
        const auto outside = std::abs (err) - deadZoneDb;
        // The cap stops the level at the dead zone's edge: an error of 1.35 dB has 1 dB outside,
        // so a dt of 0.01 moves it 0.022 dB.
        const auto move = std::min ((2.0 * outside + 0.2) * dt, outside);
        gainDb += err > 0.0 ? move : -move;
    }
}

void GainLaw::setTarget (double dryEnergy) noexcept
{
    targetGain = std::pow (10.0, std::min (gainDb, maxGainDb) / 20.0);
    dryRmsLimit = 2.0 * std::sqrt (dryEnergy);
}

void GainLaw::glideRun (const float* dry0, const float* dry1, const float* wet0, const float* wet1, bool stereo,
                        int from, int to, int gainsTo, float* makeupGain) noexcept
{
    const auto decay = peakDecay, target = targetGain, coeff = gainCoeff, rmsLimit = dryRmsLimit;
    auto peakDry = dryPeak, peakWet = wetPeak, g = gain;

    // The peaks and the gain glide in a loop of their own, short enough to
    // keep all their states in registers.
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

        // From gainsTo on the peaks still move, but the gain holds.
        if (k < gainsTo)
            makeupGain[k] = glideGain<true> (g, target, coeff, rmsLimit, peakDry, peakWet);
    }

    dryPeak = peakDry;
    wetPeak = peakWet;
    gain = g;
}
