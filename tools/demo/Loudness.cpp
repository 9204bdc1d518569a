// Prints the integrated loudness of a WAV file in LUFS (ITU-R BS.1770: K-weighting,
// 400 ms blocks with 75 % overlap, absolute gate at -70 LUFS, relative gate at -10 LU).
#include "tools/render/WavIo.h"

#include <iostream>
#include <vector>

namespace
{
    // A second-order section in transposed direct form II, with coefficients already divided by
    // a0. It is filled as an aggregate, so the order of the first five members matters. z1 and z2
    // hold the signal's history, so each channel needs its own copy.
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;

        double process (double x)
        {
            const auto y = b0 * x + z1;
            // z1 takes the old z2, so it must be updated first.
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The two K-weighting stages, designed for any rate from the analogue
    // parameters behind the 48 kHz coefficients of the recommendation.
    Biquad preFilter (double rate)
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
        const auto vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;
        // A high shelf: the gain is 1 at DC and vh at the top, about 1.58 for 4 dB. The tan in k
        // keeps f0 in place at any rate.
        return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    Biquad highPass (double rate)
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
        const auto a0 = 1.0 + k / q + k * k;
        // The numerator adds up to 0, which blocks DC. It is not divided by a0, just as the
        // recommendation lists it for 48 kHz, so the passband gain is slightly over 1, about 1.005
        // there.
        return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    // Sums the squared K-weighted samples of the channels, averages them per block and gates the
    // blocks twice. Returns minus infinity when no block passes.
    double integratedLoudness (const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto channels = audio.getNumChannels(), samples = audio.getNumSamples();
        // At 48 kHz a block is 19200 samples and the hop 4800.
        const auto block = (int) std::round (0.4 * rate), hop = block / 4;
        std::vector<double> squares ((size_t) samples, 0.0);

        for (int c = 0; c < channels; ++c)
        {
            auto pre = preFilter (rate);
            auto hp = highPass (rate);

            for (int i = 0; i < samples; ++i)
            {
                const auto y = hp.process (pre.process (audio.getSample (c, i)));
                squares[(size_t) i] += y * y;
            }
        }

        std::vector<double> blockPowers;
        // Only full blocks count: one second at 48 kHz gives seven, and audio shorter than 400 ms
        // gives none.
        for (int start = 0; start + block <= samples; start += hop)
        {
            double sum = 0.0;
            for (int i = start; i < start + block; ++i)
                sum += squares[(size_t) i];
            blockPowers.push_back (sum / block);
        }

        auto loudness = [] (double power) { return -0.691 + 10.0 * std::log10 (power); };
        // Averages powers, not decibels, over the blocks above the threshold. The test for p > 0
        // keeps digital silence out of the logarithm; 0 means that no block passed.
        auto gatedMean = [&] (double threshold) {
            double sum = 0.0;
            int count = 0;
            for (auto p : blockPowers)
                if (p > 0.0 && loudness (p) > threshold)
                {
                    sum += p;
                    ++count;
                }
            return count > 0 ? sum / count : 0.0;
        };

        const auto absoluteGated = gatedMean (-70.0);
        if (absoluteGated <= 0.0)
            return -std::numeric_limits<double>::infinity();

        // The second threshold follows the first result: a mean of -20 LUFS sets it at -30.
        const auto relativeGated = gatedMean (loudness (absoluteGated) - 10.0);
        return relativeGated > 0.0 ? loudness (relativeGated) : -std::numeric_limits<double>::infinity();
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kfuzz-loudness FILE.wav" << std::endl;
        return 2;
    }

    WavIo::Audio audio;
    juce::String error;

    if (! WavIo::read (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), audio, error))
    {
        std::cerr << "kfuzz-loudness: " << error << std::endl;
        return 1;
    }

    const auto lufs = integratedLoudness (audio.samples, audio.sampleRate);

    // Minus infinity, from silence or too short a file, is a valid result and still exits with 0.
    if (std::isfinite (lufs))
        std::cout << juce::String (lufs, 1) << " LUFS" << std::endl;
    else
        std::cout << "silent" << std::endl;

    return 0;
}
