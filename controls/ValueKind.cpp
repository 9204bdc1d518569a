/*
 * Converts typed text to a parameter value in stages: normalise the text, try the special words,
 * strip the unit suffix, check that a plain number remains, then scale it. The words come first
 * because they would fail the number check. The result is written only on the paths that return
 * true.
 */
#include "controls/ValueKind.h"

namespace
{
    bool takeWord (const juce::String& s, ValueKind kind, double& result)
    {
        if (kind == ValueKind::threshold)
        {
            if (s == "off")    { result = -96.0; return true; }
            if (s == "closed") { result = 0.0;   return true; }
        }

        if (kind == ValueKind::floor
            && (s == "off" || s.contains ("inf") || s.containsChar ((juce::juce_wchar) 0x221e)))
        {
            result = -60.0;
            return true;
        }

        return false;
    }

    bool isPlainNumber (const juce::String& s)
    {
        // The length test allows one sign at most: "-5" passes, but "--5" is two characters longer
        // than its unsigned part and fails. Equal first and last dot positions reject "1.2.3", and
        // a lone "." has no digit.
        const auto unsignedPart = s.trimCharactersAtStart ("+-");

        return unsignedPart.containsAnyOf ("0123456789")
            && unsignedPart.containsOnly ("0123456789.")
            && s.length() <= unsignedPart.length() + 1
            && unsignedPart.indexOfChar ('.') == unsignedPart.lastIndexOfChar ('.');
    }
}

bool parseValueText (const juce::String& text, ValueKind kind, double& result)
{
    auto s = text.trim().toLowerCase().removeCharacters (" ").replace (",", ".");

    if (takeWord (s, kind, result))
        return true;

    // "0 dB (closed)" arrives here as "0db(closed)". The bracketed word has to go first, or the
    // "db" suffix below would not be at the end.
    if (kind == ValueKind::threshold)
        s = s.replace ("(closed)", "");

    // An explicit unit overrides the kilohertz guess: "20hz" stays 20, while a bare "20" becomes
    // 20000 and "21" stays 21.
    bool hzSeen = false, kilo = false, seconds = false;

    switch (kind)
    {
        case ValueKind::percent:
            if (s.endsWith ("%"))
                s = s.dropLastCharacters (1);
            break;

        case ValueKind::decibel:
        case ValueKind::threshold:
        case ValueKind::floor:
            if (s.endsWith ("db"))
                s = s.dropLastCharacters (2);
            break;

        case ValueKind::frequency:
            if (s.endsWith ("hz"))
            {
                s = s.dropLastCharacters (2);
                hzSeen = true;
            }

            if (s.endsWith ("k"))
            {
                s = s.dropLastCharacters (1);
                kilo = true;
                hzSeen = false;
            }
            break;

        case ValueKind::release:
            // "ms" is tested before "s" because it ends in "s" too.
            if (s.endsWith ("ms"))
            {
                s = s.dropLastCharacters (2);
            }
            else if (s.endsWith ("s"))
            {
                s = s.dropLastCharacters (1);
                seconds = true;
            }
            break;
    }

    // getDoubleValue would turn unreadable text into a number such as 0, so anything else is
    // refused here.
    if (! isPlainNumber (s))
        return false;

    auto x = s.getDoubleValue();

    if (kind == ValueKind::percent)
        x /= 100.0;

    if (seconds)
        x *= 1000.0;

    // A small bare number on a frequency knob means kilohertz ("2.5" is 2.5 kHz).
    if (kind == ValueKind::frequency && (kilo || (! hzSeen && x > 0.0 && x <= 20.0)))
        x *= 1000.0;

    result = x;
    return true;
}
