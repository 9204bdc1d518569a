#include "plugin/RudoZedProcessor.h"
#include "dsp/common/BufferSanitiser.h"
#include "plugin/HostLimits.h"

#include <algorithm>

// The host frame around the signal chain: preparation, sanitising, the split
// into sub-blocks, the parameters read once per sub-block, and the meters.

void RudoZedProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    passingThrough = ! HostLimits::isUsableSampleRate (sampleRate);

    if (passingThrough)
    {
        if (! rateRefusalLogged)
            juce::Logger::writeToLog ("Kestrovan Fuzz: the host's sample rate (" + juce::String (sampleRate)
                                      + " Hz) is outside 8 kHz to 768 kHz; the audio passes through unchanged");

        rateRefusalLogged = true;
        setLatencySamples (0);
        return;
    }

    processedChannels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    maxSubBlockSize = samplesPerBlock > 0 ? samplesPerBlock : HostLimits::largestUsualBlockSize;

    chain.prepare (sampleRate, processedChannels, maxSubBlockSize, readSettings());

    for (const bool high : { false, true })
        latencyOfQuality[high ? 1 : 0] = chain.getLatencySamplesFor (high);

    preparedOnce = true;

    // Notifies the host only when the value differs from the one it has.
    setLatencySamples (chain.getLatencySamples());
}

void RudoZedProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Not prepared, or at a rate the chain is not made for: the host's
    // buffer is not ours to touch.
    if (passingThrough || ! chain.isPrepared() || maxSubBlockSize <= 0)
        return;

    // Every channel, also those beyond the processed ones.
    sanitiseBuffer (buffer);

    const auto numChannels = std::min (buffer.getNumChannels(), processedChannels);

    if (numChannels == 0)
        return;

    // Longer host blocks than announced are split, so no work array grows.
    const auto length = buffer.getNumSamples();

    for (int start = 0; start < length;)
    {
        juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), numChannels, start,
                                           std::min (maxSubBlockSize, length - start));
        start += processSubBlock (subBlock);
    }
}

int RudoZedProcessor::processSubBlock (juce::AudioBuffer<float>& available) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = std::min (available.getNumChannels(), 2);
    const auto numSamples = chain.beginSubBlock (readSettings(), available.getNumSamples());
    juce::AudioBuffer<float> block (available.getArrayOfWritePointers(), numChannels, 0, numSamples);

    raisePeaks (block, numChannels, numSamples, inputPeak);
    chain.process (block.getArrayOfWritePointers(), numChannels, numSamples);
    raisePeaks (block, numChannels, numSamples, outputPeak);

    return numSamples;
}

FuzzChainSettings RudoZedProcessor::readSettings() const noexcept
{
    auto settings = chainParameters.read();
    settings.highQuality = qualityWatch.requested() == FuzzQuality::high;
    return settings;
}

void RudoZedProcessor::raisePeaks (const juce::AudioBuffer<float>& block, int numChannels, int numSamples,
                                   std::array<std::atomic<float>, 2>& slots) noexcept
{
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        const auto magnitude = block.getMagnitude (c, 0, numSamples);
        auto& slot = slots[(size_t) c];
        auto current = slot.load();

        // An atomic maximum: the editor may take the slot meanwhile.
        while (magnitude > current && ! slot.compare_exchange_weak (current, magnitude))
        {
        }
    }
}
