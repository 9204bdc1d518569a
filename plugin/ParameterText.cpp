/*
 * Turns parameter values into display text and typed text back into values. The parsers take the
 * number at the start of the text, after checking for words or units that change its meaning. They
 * do not clamp to the parameter's range.
 */
#include "plugin/ParameterText.h"

namespace ParameterText
{
namespace
{
    // The number at the start of the text, after any white space.
    float leadingNumber (const juce::String& text)
    {
        // Text without a number gives 0.
        return (float) text.getDoubleValue();
    }
}

juce::String percentToText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f));
}

float percentFromText (const juce::String& text)
{
    return leadingNumber (text) / 100.0f;
}

juce::String decibelToText (float value, int)
{
    // Values up to 0.04 round to "0.0" and get no plus sign; 3 reads as "+3.0 dB".
    return (value > 0.04f ? "+" : "") + juce::String (value, 1) + " dB";
}

float decibelFromText (const juce::String& text)
{
    return leadingNumber (text);
}

juce::String frequencyToText (float value, int)
{
    if (value < 1000.0f)
        return juce::String (juce::roundToInt (value)) + " Hz";

    // 1500 reads as "1.50 kHz", 12000 as "12.0 kHz".
    return juce::String (value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";
}

float frequencyFromText (const juce::String& text)
{
    const auto number = leadingNumber (text);
    return text.containsIgnoreCase ("k") ? number * 1000.0f : number;
}

juce::String thresholdToText (float value, int)
{
    // Thresholds a hair inside the range ends, so a value that rounding left
    // just short of an end still reads as the word.
    if (value <= -95.99f)
        return "Off";

    if (value >= -0.01f)
        return "0 dB (closed)";

    return juce::String (value, 1) + " dB";
}

float thresholdFromText (const juce::String& text)
{
    // The word goes first: as a number it would read 0, the closed end of the range.
    if (text.trim().startsWithIgnoreCase ("off"))
        return -96.0f;

    return leadingNumber (text);
}

juce::String qToText (float value, int)
{
    return juce::String (value, 2);
}

float qFromText (const juce::String& text)
{
    // Accepts a decimal comma, so "0,8" is 0.8 and not 0.
    return leadingNumber (text.replaceCharacter (',', '.'));
}

juce::String releaseToText (float value, int)
{
    // From here on rounding would give "1000 ms".
    if (value >= 999.5f)
        return "1.00 s";

    return juce::String (juce::roundToInt (value)) + " ms";
}

float releaseFromText (const juce::String& text)
{
    const auto number = leadingNumber (text);
    // "0.5 s" becomes 500; "250 ms" and a bare "250" stay 250.
    const bool seconds = text.containsIgnoreCase ("s") && ! text.containsIgnoreCase ("ms");
    return seconds ? number * 1000.0f : number;
}

juce::String floorToText (float value, int)
{
    if (value <= -59.99f)
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");

    return juce::String (juce::roundToInt (value)) + " dB";
}

float floorFromText (const juce::String& text)
{
    // Neither the word nor the sign holds a number, and 0 would be the opposite end of the range.
    if (text.containsIgnoreCase ("inf") || text.containsChar ((juce::juce_wchar) 0x221e))
        return -60.0f;

    return leadingNumber (text);
}
}
