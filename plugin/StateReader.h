#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Turns a saved-state blob (JUCE's binary XML wrapper) into a tree, refusing
// anything that could make the XML parser or the tree take the host down: a
// blob far larger than any real state, a DTD or entity declaration, nesting
// deeper than a state ever has. A refused blob gives an invalid tree.
namespace StateReader
{
    // Real states are about 1 kB; anything past this is not one of ours.
    inline constexpr int maxBlobBytes = 1 << 20;

    // PARAMS > PARAM is two levels; the slack is for whatever a later version
    // may keep beside the parameters. The XML parser recurses per level.
    inline constexpr int maxDepth = 32;

    juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& treeType);

    // The text checks alone, for XML already taken out of its blob: no DTD or
    // entity declaration, no nesting deeper than maxDepth.
    bool isSafeToParse (const char* text, size_t numBytes);
}
