#pragma once

#include <algorithm>
#include <cmath>

// The auto gain's makeup gain: a level in dB that the estimator moves (at
// once by a predicted ratio, or towards the measured level by the follow
// rule), glided per sample to a linear gain that the wet peak may never lift
// past four times the dry peak (or twice the dry RMS).
class GainLaw
{
public:
    static constexpr double maxGainDb = 36.0;

    // Starts quiet, at -12 dB, until the first signal has been measured.
    void prepare (double sampleRate) noexcept;

    double getGainDb() const noexcept { return gainDb; }

    // At once by an energy ratio: a wet signal r times louder lowers the
    // gain by 10 log10 (r) dB.
    void compensate (double energyRatio) noexcept { gainDb -= 10.0 * std::log10 (energyRatio); }

    // The level that makes a predicted wet energy as loud as the dry one.
    static double levelFor (double dryEnergy, double wetEnergy, double guard) noexcept
    {
        return std::min (10.0 * std::log10 ((dryEnergy + guard) / (wetEnergy + guard)), maxGainDb);
    }

    // One statistics update's move towards the desired level: quickly while
    // fast following, else slowly and only outside the dead zone.
    void follow (double desiredDb, double dt, bool fastFollowing) noexcept;

    // After each statistics update: the glide's new target and the dry RMS
    // the ceiling allows.
    void setTarget (double dryEnergy) noexcept;

    // The peaks of one host sample.
    void notePeaks (float dryMax, float wetMax) noexcept
    {
        dryPeak = std::max (dryPeak * peakDecay, (double) dryMax);
        wetPeak = std::max (wetPeak * peakDecay, (double) wetMax);
    }

    // One glide step with the peaks as they stand: the plain statement of
    // the limit, as the per-sample form takes it.
    float glide() noexcept
    {
        return glideGain<false> (gain, targetGain, gainCoeff, dryRmsLimit, dryPeak, wetPeak);
    }

    // The same step as the block form takes it, the same bits.
    float glideInBlock() noexcept
    {
        return glideGain<true> (gain, targetGain, gainCoeff, dryRmsLimit, dryPeak, wetPeak);
    }

    // notePeaks() and glideInBlock() for each of the samples from to to - 1 of one or two channels, gains
    // written only below gainsTo: the same bits, with every state in a local.
    void glideRun (const float* dry0, const float* dry1, const float* wet0, const float* wet1, bool stereo,
                   int from, int to, int gainsTo, float* makeupGain) noexcept;

private:
    template <bool divideNearCeilingOnly>
    static float glideGain (double& gain, double target, double coeff, double rmsLimit,
                            double dryPeakNow, double wetPeakNow) noexcept;

    double gainCoeff = 0.0;
    double peakDecay = 0.0;
    double dryRmsLimit = 0.0;   // twice the dry RMS, taken when the dry energy moves
    double dryPeak = 0.0, wetPeak = 0.0;
    double gainDb = -12.0, gain = 0.25, targetGain = 0.25;
};

// The block form divides only near the ceiling; the per-sample form always
// does, and so stays the plain statement of the limit.
template <bool divideNearCeilingOnly>
inline float GainLaw::glideGain (double& g, double target, double coeff, double rmsLimit,
                                 double dryPeakNow, double wetPeakNow) noexcept
{
    // The glide runs whether the switch is on or off, so switching on
    // resumes from the current estimate; the output stage fades it in.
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
