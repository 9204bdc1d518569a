#pragma once

#include "plugin/RudoZedProcessor.h"

// One processor that takes state after state as a host restoring projects
// would, and checks after each what must hold whatever the state was.
class StateFuzzTarget
{
public:
    StateFuzzTarget();

    struct Outcome
    {
        bool accepted = false;    // the state changed what the processor saves
        juce::String failure;     // empty when every check held
    };

    Outcome run (const void* data, size_t size);

private:
    juce::String checkParameters() const;
    juce::String checkSavedState();
    juce::String checkAudio();

    RudoZedProcessor processor;
    juce::MemoryBlock lastSaved;
    juce::AudioBuffer<float> buffer { 2, 32 };
    juce::MidiBuffer midi;
    juce::Random noise { 1 };
};
