/*
 * Scans a number by its grammar to find how far it reaches, and converts the text only when that
 * length covers all of it, so "12dB" is refused rather than read as 12.
 */
#include "tools/render/StrictNumber.h"

namespace StrictNumber
{
namespace
{
    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    int digitsFrom (const juce::String& text, int i)
    {
        auto end = i;

        // Indexing at the string's end yields a null character, which is no digit and stops the
        // loop.
        while (isDigit (text[end]))
            ++end;

        return end - i;
    }
}

int leadingLength (const juce::String& text)
{
    int i = 0;

    if (text[i] == '+' || text[i] == '-')
        ++i;

    const auto whole = digitsFrom (text, i);
    i += whole;
    int fraction = 0;

    if (text[i] == '.')
    {
        fraction = digitsFrom (text, i + 1);

        // "5." counts as 2 characters and ".5" as 2, but a lone "." as none.
        if (whole + fraction > 0)
            i += 1 + fraction;
    }

    if (whole + fraction == 0)
        return 0;

    // An exponent counts only when digits follow it.
    if (text[i] == 'e' || text[i] == 'E')
    {
        auto j = i + 1;

        if (text[j] == '+' || text[j] == '-')
            ++j;

        if (const auto exponent = digitsFrom (text, j); exponent > 0)
            i = j + exponent;
    }

    return i;
}

std::optional<double> parse (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || leadingLength (trimmed) != trimmed.length())
        return {};

    const auto value = trimmed.getDoubleValue();

    // "1e999" has a valid form but exceeds a double's range.
    if (! std::isfinite (value))
        return {};

    return value;
}
}
