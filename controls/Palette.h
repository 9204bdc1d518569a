#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's paper-and-ink palette; every control draws with these, some at
// a lower alpha.
inline const juce::Colour paperColour { 0xfffcf0ed };
inline const juce::Colour inkColour { 0xff2e201c };
inline const juce::Colour accentColour { 0xff4a2f29 };
inline const juce::Colour tanColour { 0xffe5c3bc };
inline const juce::Colour roseColour { 0xfff9ddd5 };
inline const juce::Colour hotColour { 0xffd92d20 };
inline const juce::Colour warmColour { 0xffd9775f };

// Alpha of a control whose function is switched off (bypass, EQ off).
inline constexpr float dimmedAlpha = 0.42f;
