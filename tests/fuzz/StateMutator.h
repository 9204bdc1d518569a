#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Mutations of saved states: byte-level damage (bit flips, truncation, junk,
// repeated slices) and XML-aware ones (values replaced by non-numbers, DTD
// and entity fragments, deep nesting), mostly keeping the blob's header
// consistent so the damage reaches the parser rather than the header check.
class StateMutator
{
public:
    explicit StateMutator (juce::int64 seed) : random (seed) {}

    juce::MemoryBlock mutate (const juce::MemoryBlock& input, const std::vector<juce::MemoryBlock>& others);

private:
    void mutateOnce (std::string& bytes, const std::vector<juce::MemoryBlock>& others);
    void replaceAValue (std::string& bytes);
    void nest (std::string& bytes);
    void inflate (std::string& bytes);
    size_t position (const std::string& bytes) { return (size_t) random.nextInt ((int) bytes.size() + 1); }

    juce::Random random;
};
