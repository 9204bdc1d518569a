/*
 * Runs a buffer through a newly built plug-in harness and hands back what came out, and makes a
 * steady sine and a ringing chord to feed it. A render sets the opening parameters first, prepares
 * at 48 kHz, then walks the buffer in blocks of 256 samples, sending the changes that are due
 * ahead of the block that covers them. Because each render builds its own harness, no processor
 * object is shared between renders.
 */
#pragma once

#include "tests/unit/PipelineHarness.h"
#include "tests/support/PluckedCorpus.h"

#include <utility>
#include <vector>

// Renders for the auto gain's tests: settings before prepare, and changes at
// given times, each sent before the host block that holds its time (as the
// render host's --at does).
namespace AutoGainScenes
{
    constexpr double rate = PluckedCorpus::rate;
    constexpr int blockSize = 256;

    using Settings = std::vector<std::pair<juce::String, float>>;

    struct Change
    {
        double seconds;
        juce::String id;
        float value;
    };

    inline juce::AudioBuffer<float> render (juce::AudioBuffer<float> audio, const Settings& settings,
                                            const std::vector<Change>& changes = {})
    {
        PipelineHarness harness (audio.getNumChannels());

        for (auto& [id, value] : settings)
            harness.set (id, value);

        harness.prepare (rate, blockSize);

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, audio.getNumSamples() - start);

            for (auto& change : changes)
            {
                const auto at = (int) std::lround (change.seconds * rate);

                // The half-open range gives a change to one block, so it is sent once. A change at
                // 1.0 s falls on sample 48000, inside the block that starts at 47872, and so is
                // set 128 samples early. A time at or past the end of the audio is never sent.
                if (at >= start && at < start + length)
                    harness.set (change.id, change.value);
            }

            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            harness.process (block);
        }

        return audio;
    }

    inline Settings with (Settings settings, const Settings& more)
    {
        // Appended entries are set after the existing ones, so where an id appears twice the value
        // from more wins.
        settings.insert (settings.end(), more.begin(), more.end());
        return settings;
    }

    inline const char* modeName (int mode)
    {
        return mode == 0 ? "Germanium" : mode == 1 ? "Silicon" : "Tube";
    }

    // A steady sine in both channels.
    inline juce::AudioBuffer<float> sine (double seconds, double hz, double dbfs)
    {
        juce::AudioBuffer<float> audio (2, (int) std::lround (seconds * rate));
        // Peak level, not RMS: -20 dBFS gives an amplitude of 0.1.
        const auto amplitude = std::pow (10.0, dbfs / 20.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));

        return audio;
    }

    // An open E major chord picked once and left to ring.
    inline juce::AudioBuffer<float> sustainedChord (double seconds)
    {
        juce::AudioBuffer<float> mono (1, (int) std::lround (seconds * rate));
        mono.clear();
        juce::Random random (5);

        for (const double midi : { 40.0, 47.0, 52.0, 56.0 })
            PluckedString::pluck (mono, rate, { 0.0, midi, seconds, 0.15 }, random);

        return PluckedCorpus::withChannels (mono, 2);
    }
}
