/*
 * Reads and edits an LV2 state in Turtle text by plain string search, without parsing the whole
 * syntax. Two helpers find the character ranges of the state's string and of the enabled port's
 * number. The public functions decode such a range or replace just that part, so the rest of the
 * text, its layout included, stays as it was.
 */
#include "tools/render/Lv2StateText.h"

namespace Lv2StateText
{
namespace
{
    // JUCE's LV2 wrapper stores the blob under <plug-in URI>:StateString.
    constexpr const char* blobPredicateEnd = ":StateString>";

    // Character range of the blob's literal (without its quotes), or empty.
    juce::Range<int> blobLiteral (const juce::String& text, juce::String& errorMessage)
    {
        const auto predicate = text.indexOf (blobPredicateEnd);

        // A second match makes it unclear which state is meant, so it is refused rather than the
        // first one taken.
        if (predicate < 0 || text.indexOf (predicate + 1, blobPredicateEnd) >= 0)
        {
            errorMessage = predicate < 0 ? "it holds no state of the plug-in" : "it holds two states of the plug-in";
            return {};
        }

        auto open = predicate + (int) std::strlen (blobPredicateEnd);

        while (juce::CharacterFunctions::isWhitespace (text[open]))
            ++open;

        // Searched from open + 1 so that the opening quote is not found as its own end.
        const auto close = text.indexOfChar (open + 1, '"');

        if (text[open] != '"' || close < 0)
        {
            errorMessage = "the state's string is cut off";
            return {};
        }

        auto after = close + 1;

        while (juce::CharacterFunctions::isWhitespace (text[after]))
            ++after;

        // In Turtle one of these must follow the value here; anything else means the statement is
        // incomplete.
        if (text[after] != ';' && text[after] != ']' && text[after] != '.')
        {
            errorMessage = "the text is cut off after the state's string";
            return {};
        }

        if (! text.trimEnd().endsWithChar ('.'))
        {
            errorMessage = "the text is cut off (no final \".\")";
            return {};
        }

        // The end is exclusive: quotes at 100 and 110 give 101 to 110, nine characters.
        return { open + 1, close };
    }

    // The range of the number after pset:value in the port block of lv2:enabled.
    juce::Range<int> enabledNumber (const juce::String& text)
    {
        const auto symbol = text.indexOf ("\"enabled\"");

        if (symbol < 0)
            return {};

        const auto blockEnd = text.indexOfChar (symbol, ']');
        const auto key = text.indexOf (symbol, "pset:value");

        // A value after the closing bracket belongs to another port, so it is not taken for this
        // one.
        if (key < 0 || (blockEnd >= 0 && key > blockEnd))
            return {};

        // 10 is the length of "pset:value".
        auto start = key + 10;

        while (juce::CharacterFunctions::isWhitespace (text[start]))
            ++start;

        auto end = start;

        // Stops at the first character that cannot be part of a number. If there is none at all
        // the range is empty, which callers treat as not found.
        while (juce::String ("0123456789.-+eE").containsChar (text[end]))
            ++end;

        return { start, end };
    }
}

bool findBlob (const juce::String& text, juce::MemoryBlock& blob, juce::String& errorMessage)
{
    const auto literal = blobLiteral (text, errorMessage);

    if (literal.isEmpty())
        return false;

    // JUCE's form starts with the byte count and a dot, so ordinary base64 is refused.
    if (! blob.fromBase64Encoding (text.substring (literal.getStart(), literal.getEnd())))
    {
        errorMessage = "the state's string is not in JUCE's base64 form";
        return false;
    }

    return true;
}

std::optional<double> enabledValue (const juce::String& text)
{
    const auto number = enabledNumber (text);

    if (number.isEmpty())
        return {};

    return text.substring (number.getStart(), number.getEnd()).getDoubleValue();
}

// Returns the first URI in angle brackets after the key, without the brackets, or an empty string
// if a piece is missing.
juce::String appliesTo (const juce::String& text)
{
    const auto key = text.indexOf ("lv2:appliesTo");
    const auto open = text.indexOfChar (key, '<');
    const auto close = text.indexOfChar (open, '>');

    if (key < 0 || open < 0 || close < 0)
        return {};

    return text.substring (open + 1, close);
}

// The new string may differ in length from the old one. If blobLiteral finds no usable string, the
// text comes back unchanged and the reason is dropped.
juce::String withBlob (const juce::String& text, const juce::MemoryBlock& blob)
{
    juce::String ignored;
    const auto literal = blobLiteral (text, ignored);

    if (literal.isEmpty())
        return text;

    return text.replaceSection (literal.getStart(), literal.getLength(), blob.toBase64Encoding());
}

// Leaves the text unchanged when it has no enabled value; none is added.
juce::String withEnabled (const juce::String& text, bool enabled)
{
    const auto number = enabledNumber (text);

    if (number.isEmpty())
        return text;

    return text.replaceSection (number.getStart(), number.getLength(), enabled ? "1.0" : "0.0");
}
}
