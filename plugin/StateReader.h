#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Turns a saved-state blob (JUCE's binary XML wrapper) into a tree, refusing
// anything that could make the XML parser or the tree take the host down: a
// blob far larger than any real state, text that is not UTF-8, a DTD or
// entity declaration, nesting deeper than a state ever has, floods of
// elements or attributes, an attribute given twice. A refused blob gives an
// invalid tree.
namespace StateReader
{
    // Real states are about 1 kB; anything past this is not one of ours.
    inline constexpr int maxBlobBytes = 1 << 20;

    // PARAMS > PARAM is two levels; the slack is for whatever a later version
    // may keep beside the parameters. The XML parser recurses per level.
    inline constexpr int maxDepth = 32;

    // A state has about 30 elements and 60 attributes. Each new name is
    // pooled, and JUCE's tree writes attributes back with a search per
    // attribute: a flood of them costs minutes even within the size cap.
    inline constexpr int maxElements = 4096;
    inline constexpr int maxAttributes = 8192;

    juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& treeType);

    // The text checks alone, for XML already taken out of its blob: no DTD or
    // entity declaration, no nesting deeper than maxDepth, no more elements
    // or attributes than the limits.
    bool isSafeToParse (const char* text, size_t numBytes);
}
