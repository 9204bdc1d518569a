#pragma once

#include <juce_core/juce_core.h>

// What a VST3 host reads from a module's factory before it creates anything:
// the factory's own info and each registered class.
struct Vst3ClassInfo
{
    juce::String classIdHex;   // 32 hex digits, in the order of the 16 bytes
    juce::String category, name, vendor, version, sdkVersion, subCategories;
    juce::uint32 classFlags = 0;
    int cardinality = 0;
};

struct Vst3FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    juce::Array<Vst3ClassInfo> classes;
};

// Opens the module inside a .vst3 bundle and reads its factory; false and an
// error message when the module cannot be opened or has no factory.
bool readVst3FactoryInfo (const juce::File& bundle, Vst3FactoryInfo& info, juce::String& errorMessage);
