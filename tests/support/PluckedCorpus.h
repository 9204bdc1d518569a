#pragma once

#include "tools/demo/PluckedString.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Guitar-like playing for the tests, made here from plucked strings with
// fixed seeds, at 48 kHz: the demo DI riff, a line of single notes and a
// figure of strummed chords, each repeated for as long as a test needs, and
// single notes whose levels spread over a range. A DI is mono; stereo copies
// it into both channels.
namespace PluckedCorpus
{
    constexpr double rate = 48000.0;

    enum class Playing { demoDi, notes, chords };

    inline const char* nameOf (Playing playing)
    {
        return playing == Playing::demoDi ? "demo DI" : playing == Playing::notes ? "plucked notes" : "plucked chords";
    }

    inline constexpr Playing everyPlaying[] { Playing::demoDi, Playing::notes, Playing::chords };

    inline juce::AudioBuffer<float> withChannels (const juce::AudioBuffer<float>& mono, int numChannels)
    {
        juce::AudioBuffer<float> out (numChannels, mono.getNumSamples());

        for (int c = 0; c < numChannels; ++c)
            out.copyFrom (c, 0, mono, 0, 0, mono.getNumSamples());

        return out;
    }

    // One pass of a figure, numSamples long, repeated from its start until
    // the buffer is full.
    inline juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& pass, int numSamples)
    {
        juce::AudioBuffer<float> out (1, numSamples);

        for (int start = 0; start < numSamples; start += pass.getNumSamples())
            out.copyFrom (0, start, pass, 0, 0, std::min (pass.getNumSamples(), numSamples - start));

        return out;
    }

    // Four seconds of single notes, an eighth-note line with accents.
    inline juce::AudioBuffer<float> notesPass()
    {
        juce::AudioBuffer<float> pass (1, (int) (4.0 * rate));
        pass.clear();
        juce::Random random (23);
        const double line[] { 40, 43, 45, 47, 50, 47, 45, 43, 52, 50, 47, 45, 43, 45, 47, 40 };

        for (int i = 0; i < 16; ++i)
            PluckedString::pluck (pass, rate, { 0.25 * i, line[i], 0.45, i % 4 == 0 ? 0.34 : 0.26 }, random);

        return pass;
    }

    // Four seconds of strummed chords: open shapes of five or six strings,
    // each string picked 12 ms after the one above it.
    inline juce::AudioBuffer<float> chordsPass()
    {
        juce::AudioBuffer<float> pass (1, (int) (4.0 * rate));
        pass.clear();
        juce::Random random (31);
        const std::vector<double> shapes[] { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64 },
                                             { 43, 47, 50, 55, 59, 67 }, { 38, 45, 50, 54, 57 } };
        const double starts[] { 0.0, 1.0, 2.0, 2.5, 3.0 };

        for (int c = 0; c < 5; ++c)
        {
            const auto& shape = shapes[c % 4];
            const auto length = (c + 1 < 5 ? starts[c + 1] : 4.0) - starts[c] - 0.01;

            for (size_t s = 0; s < shape.size(); ++s)
                PluckedString::pluck (pass, rate, { starts[c] + 0.012 * (double) s, shape[s], length - 0.012 * (double) s,
                                                    0.11 }, random);
        }

        return pass;
    }

    // seconds of the playing, repeated as needed.
    inline juce::AudioBuffer<float> make (Playing playing, double seconds, int numChannels = 2)
    {
        const auto numSamples = (int) std::lround (seconds * rate);

        if (playing == Playing::demoDi)
            return withChannels (repeated (PluckedString::makeDemoClip(), numSamples), numChannels);

        return withChannels (repeated (playing == Playing::notes ? notesPass() : chordsPass(), numSamples), numChannels);
    }

    // A note every `spacing` seconds, each at its own level: the levels are
    // spread evenly over spreadDb below the loudest and come in a shuffled
    // order, all of them within every run of `steps` notes.
    inline juce::AudioBuffer<float> notesOfSpreadLevels (double seconds, double spreadDb, int seed,
                                                         int numChannels = 2, double spacing = 0.5, int steps = 5)
    {
        juce::AudioBuffer<float> mono (1, (int) std::lround (seconds * rate));
        mono.clear();
        juce::Random random (seed);
        const double pitches[] { 40, 45, 50, 43, 47, 52 };
        std::vector<int> order;

        for (int i = 0; i * spacing < seconds; ++i)
        {
            if (order.empty())
            {
                for (int s = 0; s < steps; ++s)
                    order.push_back (s);

                for (int s = steps - 1; s > 0; --s)
                    std::swap (order[(size_t) s], order[(size_t) random.nextInt (s + 1)]);
            }

            const auto step = order.back();
            order.pop_back();
            const auto levelDb = -spreadDb * step / (steps - 1);
            PluckedString::pluck (mono, rate, { i * spacing, pitches[i % 6], spacing - 0.005,
                                                0.35 * std::pow (10.0, levelDb / 20.0) }, random);
        }

        return withChannels (mono, numChannels);
    }

    // The same playing from `seconds` on changedDb louder (or quieter), as a
    // guitar's volume knob turned over 20 ms.
    inline juce::AudioBuffer<float> levelChangedFrom (juce::AudioBuffer<float> audio, double seconds, double changedDb)
    {
        const auto first = (int) std::lround (seconds * rate);
        const auto rampLength = (int) (0.02 * rate);
        const auto target = std::pow (10.0, changedDb / 20.0);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = std::max (0, first); i < audio.getNumSamples(); ++i)
            {
                const auto t = std::min (1.0, (double) (i - first + 1) / rampLength);
                audio.setSample (c, i, (float) (audio.getSample (c, i) * std::pow (target, t)));
            }

        return audio;
    }
}
