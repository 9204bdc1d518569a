#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Plucked-string (Karplus-Strong) synthesis of guitar-like notes: the demo
// clip is made of it, and the tests make their notes and chords with it, so
// neither needs a recording of anyone's playing.
namespace PluckedString
{
    struct Note
    {
        double start, midi, length, level;
    };

    // Adds one note into the first channel of out; the random generator
    // gives the pick's noise burst, so a fixed seed gives the same note.
    inline void pluck (juce::AudioBuffer<float>& out, double rate, const Note& note, juce::Random& random)
    {
        const auto frequency = 440.0 * std::pow (2.0, (note.midi - 69.0) / 12.0);
        const auto period = rate / frequency;
        const auto delay = juce::jmax (2, (int) period);
        const auto fraction = period - delay;   // first-order all-pass tunes between samples
        const auto allpass = (1.0 - fraction) / (1.0 + fraction);
        std::vector<double> line ((size_t) delay);

        // A pick excitation: noise, softened, so the attack is bright but not harsh.
        double previous = 0.0;
        for (auto& s : line)
        {
            previous = 0.6 * (random.nextDouble() * 2.0 - 1.0) + 0.4 * previous;
            s = previous;
        }

        const auto first = (int) (note.start * rate);
        const auto count = juce::jmin ((int) (note.length * rate), out.getNumSamples() - first);
        double apState = 0.0, apInput = 0.0;
        size_t index = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto current = line[index];
            const auto next = line[(index + 1) % line.size()];
            // String loss: a two-point average with a slight decay.
            const auto averaged = 0.4985 * (current + next);
            const auto tuned = allpass * averaged + apInput - allpass * apState;
            apInput = averaged;
            apState = tuned;
            line[index] = tuned;
            index = (index + 1) % line.size();

            // Fade the tail so the note ends without a click.
            const auto fade = juce::jmin (1.0, (double) (count - i) / (0.02 * rate));
            out.addSample (0, first + i, (float) (note.level * current * fade));
        }
    }

    // The demo clip: eight seconds of a short riff at 48 kHz, mono. Single
    // notes, then a power-chord figure, then a held chord.
    inline juce::AudioBuffer<float> makeDemoClip()
    {
        const double rate = 48000.0;
        juce::AudioBuffer<float> clip (1, (int) (rate * 8.0));
        clip.clear();
        juce::Random random (1962);

        const Note notes[] = {
            { 0.00, 40, 0.45, 0.30 }, { 0.50, 43, 0.45, 0.30 }, { 1.00, 45, 0.45, 0.30 }, { 1.50, 47, 0.40, 0.30 },
            { 2.00, 40, 0.90, 0.22 }, { 2.00, 47, 0.90, 0.18 }, { 2.00, 52, 0.90, 0.15 },
            { 3.00, 43, 0.90, 0.22 }, { 3.00, 50, 0.90, 0.18 }, { 3.00, 55, 0.90, 0.15 },
            { 4.00, 45, 0.45, 0.22 }, { 4.00, 52, 0.45, 0.18 }, { 4.50, 45, 0.45, 0.22 }, { 4.50, 52, 0.45, 0.18 },
            { 5.00, 40, 2.90, 0.20 }, { 5.00, 47, 2.90, 0.16 }, { 5.00, 52, 2.90, 0.14 }, { 5.01, 56, 2.89, 0.12 },
        };

        for (auto& note : notes)
            pluck (clip, rate, note, random);

        return clip;
    }
}
