#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Aliasing of a fuzz on a sine: the input sits exactly on a bin of the
// analysis length, so its harmonics land exactly on multiples of that bin and
// everything else in the band is aliasing (or noise). Two figures, 20 Hz to
// 20 kHz: the energy of everything that is not a harmonic over the energy of
// the harmonics, and the strongest single non-harmonic component over the
// fundamental, both in dB.
namespace aliasmeasure
{
    constexpr int analysisLength = 65536;   // 1.37 s at 48 kHz, bins of 0.73 Hz
    constexpr double settleSeconds = 0.5;   // skipped before the analysis
    constexpr int mainLobeBins = 4;         // of the 4-term Blackman-Harris window

    struct Figures
    {
        double aliasToHarmonicDb = 0.0;
        double worstAliasDb = 0.0;
    };

    // The analysis bin nearest the wanted frequency, made odd: an odd bin
    // number shares no factor with the power-of-two length, so no alias of
    // any harmonic can land on a harmonic at any oversampling factor.
    inline int exactBin (double frequency, double rate)
    {
        auto bin = (int) std::lround (frequency * analysisLength / rate);
        return bin | 1;
    }

    inline double binFrequency (int bin, double rate) { return bin * rate / analysisLength; }

    // Enough samples for the settling time and the analysis.
    inline int sineLength (double rate) { return (int) std::ceil (settleSeconds * rate) + analysisLength + 1024; }

    inline std::vector<float> makeSine (int bin, double dbfs, double rate)
    {
        std::vector<float> x ((size_t) sineLength (rate));
        const auto amplitude = std::pow (10.0, dbfs / 20.0);
        const auto step = 2.0 * M_PI * bin / analysisLength;

        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (amplitude * std::sin (step * (double) (i % (size_t) analysisLength)));

        return x;
    }

    // In place, radix 2, double precision.
    inline void fft (std::vector<std::complex<double>>& a)
    {
        const auto n = a.size();

        for (size_t i = 1, j = 0; i < n; ++i)
        {
            auto bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }

        for (size_t len = 2; len <= n; len <<= 1)
        {
            const auto angle = -2.0 * M_PI / (double) len;

            for (size_t i = 0; i < n; i += len)
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const std::complex<double> w (std::cos (angle * (double) k), std::sin (angle * (double) k));
                    const auto u = a[i + k], v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
        }
    }

    // output: the fuzz's response to makeSine (bin, ...), with its latency
    // removed or not (the analysis does not depend on the phase).
    inline Figures measure (const float* output, int numSamples, int bin, double rate)
    {
        const auto start = (int) std::ceil (settleSeconds * rate);
        std::vector<std::complex<double>> spectrum ((size_t) analysisLength);

        for (int i = 0; i < analysisLength; ++i)
        {
            const auto t = 2.0 * M_PI * i / analysisLength;
            const auto window = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            const auto v = start + i < numSamples ? (double) output[start + i] : 0.0;
            spectrum[(size_t) i] = v * window;
        }

        fft (spectrum);

        const auto lowBin = (int) std::ceil (20.0 * analysisLength / rate);
        const auto highBin = std::min (analysisLength / 2 - 1, (int) std::floor (20000.0 * analysisLength / rate));
        double harmonic = 0.0, alias = 0.0, fundamentalPeak = 0.0, worstAlias = 0.0;

        for (int k = lowBin; k <= highBin; ++k)
        {
            const auto power = std::norm (spectrum[(size_t) k]);
            const auto nearest = std::max (1, (int) std::lround ((double) k / bin));
            const auto isHarmonic = std::abs (k - nearest * bin) <= mainLobeBins;

            if (isHarmonic)
            {
                harmonic += power;
                if (nearest == 1)
                    fundamentalPeak = std::max (fundamentalPeak, power);
            }
            else
            {
                alias += power;
                worstAlias = std::max (worstAlias, power);
            }
        }

        const auto db = [] (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); };
        return { db (alias / harmonic), db (worstAlias / fundamentalPeak) };
    }
}
