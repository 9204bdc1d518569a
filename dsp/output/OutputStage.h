#pragma once

#include "dsp/autogain/AutoGainEstimator.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cmath>
#include <cstring>

// The last per-sample step: blends the latency-matched dry signal with the
// wet one, applies volume, auto gain, the gate's gain and the bypass
// crossfade. It has no state beyond the factors of the current sample.
//
// Per sample the owner calls beginSample() once, then processChannel() for
// each channel; or computeFactors() for a run of samples, then
// applyFactors() for each channel.
class OutputStage
{
public:
    // The ramped values of one sample, all linear.
    struct SampleGains
    {
        float volume = 1.0f;       // v: wet level
        float mix = 1.0f;          // m: share of the wet signal
        float modeFade = 1.0f;     // f: dips to 0 around a fuzz type change
        float bypass = 0.0f;       // b: 0 processed, 1 bypassed
        float autoGainFade = 0.0f; // a: 0 auto gain off, 1 on
        float makeupGain = 1.0f;   // K: from the estimator
        float gateGain = 1.0f;     // g: from the noise gate
    };

    // The makeup gain as far as the auto gain switch's 50 ms fade has come,
    // taken in dB: switching on or off glides like a volume move, the peak
    // limit with it, and ends at the gain or at exactly 1.
    static float fadedMakeup (float makeup, float fade) noexcept
    {
        if (fade >= 1.0f)
            return makeup;

        if (fade <= 0.0f || ! (makeup > 0.0f))
            return 1.0f;

        return std::exp (fade * std::log (makeup));
    }

    // The correction that keeps a partial blend of two equally loud signals
    // as loud as a straight interpolation of their powers, at most +6 dB.
    static float mixCompensation (bool calibrated, float mix, float volume,
                                  double dryEnergy, double wetEnergy, double crossEnergy) noexcept;

    void beginSample (const SampleGains& gains, float compensationNow) noexcept
    {
        factors.wetGain = ((gains.volume * fadedMakeup (gains.makeupGain, gains.autoGainFade)) * gains.mix) * gains.modeFade;
        factors.drySharePre = 1.0f - gains.mix;
        factors.blend = 1.0f + gains.autoGainFade * (compensationNow - 1.0f);
        factors.gateGain = gains.gateGain;
        factors.bypass = gains.bypass;
    }

    // What beginSample() derived, so the mix can be applied later, once the
    // block's wet samples are complete.
    struct SampleFactors
    {
        float wetGain = 1.0f;
        float drySharePre = 0.0f;
        float blend = 1.0f;
        float gateGain = 1.0f;
        float bypass = 0.0f;
    };

    const SampleFactors& getFactors() const noexcept { return factors; }

    static float processChannel (const SampleFactors& f, float dry, float wet) noexcept
    {
        const auto pre = ((f.drySharePre * dry + wet * f.wetGain) * f.blend) * f.gateGain;

        // Fully bypassed the delayed input comes out bit for bit; the
        // crossfade formula would round it away next to a loud wet signal.
        if (f.bypass >= 1.0f)
            return dry;

        return pre + f.bypass * (dry - pre);
    }

    float processChannel (float dry, float wet) const noexcept
    {
        return processChannel (factors, dry, wet);
    }

    // The same for runs of samples: the ramped values of each sample, and
    // the factors beginSample() would derive from them, one array each.
    struct GainRuns
    {
        const float* volume = nullptr;
        const float* mix = nullptr;
        const float* modeFade = nullptr;
        const float* autoGainFade = nullptr;
        const float* makeupGain = nullptr;
    };

    struct FactorRuns
    {
        float* wetGain = nullptr;
        float* drySharePre = nullptr;
        float* blend = nullptr;
    };

    // What the mix compensation reads of the estimator, which holds it for
    // the samples between two of its statistics updates.
    struct EstimatorEnergies
    {
        bool calibrated = false;
        double dry = 0.0, wet = 0.0, cross = 0.0;

        static EstimatorEnergies of (const AutoGainEstimator& e) noexcept
        {
            return { e.isCalibrated(), e.getDryEnergy(), e.getWetEnergy(), e.getCrossEnergy() };
        }
    };

    // beginSample() for the samples from to to - 1, all with the same
    // estimator energies.
    void computeFactors (const GainRuns& gains, const EstimatorEnergies& energies, int from, int to,
                         const FactorRuns& out) noexcept
    {
        for (int k = from; k < to; ++k)
        {
            out.wetGain[k] = ((gains.volume[k] * fadedMakeup (gains.makeupGain[k], gains.autoGainFade[k])) * gains.mix[k])
                           * gains.modeFade[k];
            out.drySharePre[k] = 1.0f - gains.mix[k];
        }

        for (int k = from; k < to; ++k)
            out.blend[k] = 1.0f + gains.autoGainFade[k] * (compensationFor (energies, gains.mix[k], gains.volume[k]) - 1.0f);
    }

    // processChannel() for a run of one channel: wet is overwritten with
    // the output.
    static void applyFactors (const FactorRuns& f, const float* gateGains, const float* bypass,
                              const float* dry, float* wet, int numSamples) noexcept
    {
        const auto* __restrict wetGain = f.wetGain;
        const auto* __restrict drySharePre = f.drySharePre;
        const auto* __restrict blend = f.blend;

        for (int k = 0; k < numSamples; ++k)
        {
            const auto d = dry[k], b = bypass[k];
            const auto pre = ((drySharePre[k] * d + wet[k] * wetGain[k]) * blend[k]) * gateGains[k];
            wet[k] = selectBits (b >= 1.0f, d, pre + b * (d - pre));
        }
    }

private:
    // a if first, else b, chosen by a mask on the bits: the compiler does
    // not vectorise a plain choice between two floats under strict maths.
    static float selectBits (bool first, float a, float b) noexcept
    {
        std::uint32_t bitsA, bitsB;
        std::memcpy (&bitsA, &a, sizeof (a));
        std::memcpy (&bitsB, &b, sizeof (b));
        const auto mask = 0u - (std::uint32_t) first;
        const auto bits = (bitsA & mask) | (bitsB & ~mask);
        float result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    // The compensation is recomputed only when one of its inputs moved: the
    // estimator's energies change once per 32 samples, mix and volume while
    // their ramps run. Outside a partial blend it is 1 without any maths.
    float compensationFor (const EstimatorEnergies& e, float mix, float volume) noexcept
    {
        if (! e.calibrated || mix <= 0.0f || mix >= 1.0f)
            return 1.0f;

        const CompensationInputs now { e.calibrated, mix, volume, e.dry, e.wet, e.cross };

        if (! (compensationValid && now.sameAs (compensationInputs)))
        {
            compensation = mixCompensation (now.calibrated, now.mix, now.volume, now.dry, now.wet, now.cross);
            compensationInputs = now;
            compensationValid = true;
        }

        return compensation;
    }

    struct CompensationInputs
    {
        bool calibrated = false;
        float mix = 0.0f, volume = 0.0f;
        double dry = 0.0, wet = 0.0, cross = 0.0;

        bool sameAs (const CompensationInputs& o) const noexcept
        {
            return calibrated == o.calibrated && juce::exactlyEqual (mix, o.mix) && juce::exactlyEqual (volume, o.volume)
                && juce::exactlyEqual (dry, o.dry) && juce::exactlyEqual (wet, o.wet) && juce::exactlyEqual (cross, o.cross);
        }
    };

    CompensationInputs compensationInputs;
    float compensation = 1.0f;
    bool compensationValid = false;

    SampleFactors factors;
};
