#pragma once

#include "tests/unit/PublishedKWeighting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

// Yardsticks of the tests' own for the auto gain, computed from rendered
// audio alone: momentary loudness, and the makeup gain read back from two
// renders of the same input.
namespace LoudnessMeasures
{
    constexpr double rate = 48000.0;

    // Momentary loudness (400 ms window, K-weighted, channels summed) every
    // 10 ms; entry k belongs to the window that ends at (k + 1) * 10 ms.
    struct MomentaryLoudness
    {
        static constexpr int hop = (int) (rate / 100);
        static constexpr int window = (int) (rate * 0.4);

        explicit MomentaryLoudness (const juce::AudioBuffer<float>& audio)
        {
            std::vector<double> power ((size_t) audio.getNumSamples(), 0.0);

            for (int c = 0; c < audio.getNumChannels(); ++c)
            {
                PublishedKWeighting weighting;

                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    const auto k = weighting.process (audio.getSample (c, i));
                    power[(size_t) i] += k * k;
                }
            }

            double running = 0.0;

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                running += power[(size_t) i];

                if (i >= window)
                    running -= power[(size_t) (i - window)];

                if ((i + 1) % hop == 0)
                    lufs.push_back (-0.691 + 10.0 * std::log10 (std::max (running, 1.0e-30) / window));
            }
        }

        double at (double seconds) const { return lufs[(size_t) std::lround (seconds * 100.0) - 1]; }
        double end() const { return (double) lufs.size() / 100.0; }

        std::vector<double> lufs;
    };

    // Largest momentary loudness difference of two renders over [from, to].
    inline double largestDifference (const MomentaryLoudness& a, const MomentaryLoudness& b, double from, double to)
    {
        double worst = 0.0;

        for (auto k = (size_t) std::lround (from * 100.0); k <= (size_t) std::lround (to * 100.0) && k <= a.lufs.size()
                                                            && k <= b.lufs.size(); ++k)
            worst = std::max (worst, std::abs (a.lufs[k - 1] - b.lufs[k - 1]));

        return worst;
    }

    // The makeup gain, in dB, that a render with auto gain applied, read as
    // the ratio of its first channel to that of a render with auto gain off
    // and everything else the same (mix fully wet, so nothing but the
    // makeup gain differs). Samples where the reference is near silent, and
    // so the ratio mostly rounding, are left out.
    struct MakeupGainTrace
    {
        MakeupGainTrace (const juce::AudioBuffer<float>& withAutoGain, const juce::AudioBuffer<float>& withoutAutoGain)
        {
            const auto* on = withAutoGain.getReadPointer (0);
            const auto* off = withoutAutoGain.getReadPointer (0);
            const auto n = std::min (withAutoGain.getNumSamples(), withoutAutoGain.getNumSamples());
            const auto floor = 1.0e-3f * std::max (withoutAutoGain.getMagnitude (0, 0, n), 1.0e-9f);

            decibels.assign ((size_t) n, 0.0);
            valid.assign ((size_t) n, false);

            for (int i = 0; i < n; ++i)
            {
                if (std::abs (off[i]) >= floor && std::abs (on[i]) > 0.0f)
                {
                    decibels[(size_t) i] = 20.0 * std::log10 ((double) on[i] / (double) off[i]);
                    valid[(size_t) i] = on[i] * off[i] > 0.0f;
                }
            }
        }

        static int sampleAt (double seconds) { return (int) std::lround (seconds * rate); }

        // Largest change between neighbouring samples over [from, to) seconds.
        double largestStep (double from, double to) const
        {
            double worst = 0.0;

            for (auto i = (size_t) std::max (1, sampleAt (from)); i < std::min (decibels.size(), (size_t) sampleAt (to)); ++i)
                if (valid[i] && valid[i - 1])
                    worst = std::max (worst, std::abs (decibels[i] - decibels[i - 1]));

            return worst;
        }

        // Largest range (highest minus lowest) within any stretch of
        // `span` seconds that starts in [from, to - span].
        double largestSwing (double span, double from, double to) const
        {
            const auto length = sampleAt (span);
            const auto last = std::min ((int) decibels.size(), sampleAt (to));
            std::deque<int> highs, lows;
            double worst = 0.0;

            for (int i = sampleAt (from); i < last; ++i)
            {
                if (! valid[(size_t) i])
                    continue;

                while (! highs.empty() && decibels[(size_t) highs.back()] <= decibels[(size_t) i])
                    highs.pop_back();

                while (! lows.empty() && decibels[(size_t) lows.back()] >= decibels[(size_t) i])
                    lows.pop_back();

                highs.push_back (i);
                lows.push_back (i);

                while (highs.front() <= i - length)
                    highs.pop_front();

                while (lows.front() <= i - length)
                    lows.pop_front();

                worst = std::max (worst, decibels[(size_t) highs.front()] - decibels[(size_t) lows.front()]);
            }

            return worst;
        }

        // The mean over [from, to) seconds, of the samples that count.
        double mean (double from, double to) const
        {
            double sum = 0.0;
            int count = 0;

            for (auto i = (size_t) sampleAt (from); i < std::min (decibels.size(), (size_t) sampleAt (to)); ++i)
                if (valid[i])
                {
                    sum += decibels[i];
                    ++count;
                }

            return count > 0 ? sum / count : 0.0;
        }

        std::vector<double> decibels;
        std::vector<bool> valid;
    };
}
