/*
 * Drives one long-lived processor with arbitrary state blobs and reports the first broken rule as
 * text. run restores a blob, then checks the parameter values, a save and restore round trip, and
 * one block of audio, in that order, stopping at the first failure. The processor, lastSaved and
 * the noise generator carry over between runs, so a result can depend on the blobs that went
 * before.
 */
#include "tests/fuzz/StateFuzzTarget.h"

// The first save is the baseline for run, so a first blob that changes nothing in what is saved
// does not count as accepted.
StateFuzzTarget::StateFuzzTarget()
{
    processor.prepareToPlay (48000.0, buffer.getNumSamples());
    processor.getStateInformation (lastSaved);
}

StateFuzzTarget::Outcome StateFuzzTarget::run (const void* data, size_t size)
{
    // A host passes the size as an int; anything larger cannot reach the plug-in.
    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    Outcome outcome;
    outcome.failure = checkParameters();

    if (outcome.failure.isEmpty())
        outcome.failure = checkSavedState();

    if (outcome.failure.isEmpty())
        outcome.failure = checkAudio();

    // Saved even after a failure, so the next run is compared with what this one left behind.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    outcome.accepted = saved != lastSaved;
    lastSaved = saved;
    return outcome;
}

juce::String StateFuzzTarget::checkParameters() const
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto v = processor.parameterState.getRawParameterValue (ranged->paramID)->load();

        // NaN is neither below start nor above end, so the two comparisons alone would let it
        // through.
        if (! std::isfinite (v) || v < range.start || v > range.end)
            return "parameter " + ranged->paramID + " is " + juce::String (v);
    }

    return {};
}

juce::String StateFuzzTarget::checkSavedState()
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());

    if (xml == nullptr)
        return "the saved state does not parse";

    // Every element a parameter reads from (IDs that match none are kept as they came).
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (processor.parameterState.getParameter (id) != nullptr
             && ! std::isfinite (child->getDoubleAttribute ("value")))
            return "saved " + id + " = " + child->getStringAttribute ("value");
    }

    // What was saved restores to itself.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);

    // The comparison is of bytes, so a change in number formatting fails too; the message skips
    // the two four-byte header words to show the XML.
    if (again != saved)
        return "the saved state does not restore to the same bytes:\n"
             + juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8) + "\n"
             + juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8);

    return {};
}

juce::String StateFuzzTarget::checkAudio()
{
    // processBlock works in place, so the noise, from -0.5 up to 0.5, is written afresh for each
    // call.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, noise.nextFloat() - 0.5f);

    processor.processBlock (buffer, midi);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return "non-finite output at sample " + juce::String (i);

    return {};
}
