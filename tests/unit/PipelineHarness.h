/*
 * Owns one plug-in processor and passes parameter values, preparation and audio to it, and makes a
 * repeatable test signal. Preparation has to come before the first block, and values set ahead of
 * it are already in place when the processor prepares. Audio is processed in the caller's buffer,
 * except in render, which works on a copy. The harness does not reset the processor between calls,
 * so a second render starts from whatever state the first left.
 */
#pragma once

#include "plugin/RudoZedProcessor.h"
#include "plugin/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Drives a RudoZedProcessor the way a host does: parameters through the
// parameter state, prepare, then blocks of any size.
struct PipelineHarness
{
    explicit PipelineHarness (int numChannels = 2)
    {
        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
    }

    void set (const juce::String& id, float value)
    {
        // The value is in the parameter's own units, such as dB, and is mapped to 0..1 below
        // because the notifying setter takes normalised values.
        auto* parameter = processor.parameterState.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void prepare (double sampleRate, int samplesPerBlock)
    {
        // JUCE's prepareToPlay() does not store the rate and block size; this call does, so that
        // getSampleRate() and getBlockSize() report them.
        processor.setRateAndBufferSizeDetails (sampleRate, samplesPerBlock);
        processor.prepareToPlay (sampleRate, samplesPerBlock);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // The whole signal, in host calls of callSize samples (the last shorter).
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int callSize)
    {
        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += callSize)
        {
            const auto length = std::min (callSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> call (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            process (call);
        }

        return output;
    }

    RudoZedProcessor processor;
};

// A plucked, guitar-like test signal: decaying harmonics retriggered every
// quarter second, slightly different per channel, plus a little noise.
inline juce::AudioBuffer<float> makePluckedSignal (int numChannels, int numSamples, double sampleRate,
                                                   float peak = 0.5f, int seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);
    const auto period = (int) (sampleRate * 0.25);

    for (int c = 0; c < numChannels; ++c)
    {
        const double pitches[] = { 110.0, 146.8, 196.0, 164.8 };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto note = (i / std::max (1, period)) % 4;
            const auto t = (double) (i % std::max (1, period)) / sampleRate;
            const auto f = pitches[note] * (1.0 + 0.003 * c);
            double v = 0.0;

            for (int h = 1; h <= 5; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * f * h * t) / h;

            // The five harmonics peak together at about 1.58, so 0.6 holds the tone at or below
            // about 0.95 of peak. The decay falls to about 0.22 over a quarter second, then the
            // next note restarts it at t = 0.
            v *= std::exp (-t * 6.0) * 0.6;
            buffer.setSample (c, i, (float) (peak * v + 0.001 * (random.nextFloat() * 2.0f - 1.0f)));
        }
    }

    return buffer;
}

inline bool isSubnormal (float x)
{
    return std::fpclassify (x) == FP_SUBNORMAL;
}
