/*
 * Turns a saved state into a damaged one by applying one to six random edits to a copy of its
 * bytes. mutate runs mutateOnce repeatedly, and that picks a byte edit, a token, a splice with
 * another blob, a value replacement, nesting or inflation. Edits build on each other in the same
 * string and may leave it empty, so each one must cope with any length. The draws come from one
 * random generator, so the same seed and the same sequence of calls give the same blobs.
 */
#include "tests/fuzz/StateMutator.h"

namespace
{
    const char* const xmlTokens[] = {
        "<", ">", "/>", "</", "\"", "'", "=", "&", ";", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>",
        "<!DOCTYPE PARAMS [<!ENTITY a \"&&a;\">]>", "<!ENTITY b \"<x>&b;</x>\">", "<!doctype x>", "&a;", "&b;",
        "&amp;", "&lt;", "&#0;", "&#x110000;", "&#99999999999;", "&unknown;", "<PARAM id=\"fuzz\" value=\"nan\"/>",
        "<PARAM id=\"mode\" value=\"7\"/>", "<PARAM id=\"gate\"/>", "<PARAMS>", "</PARAMS>", "<n>", "</n>",
        " uiScale=\"nan\"", " inputEqOpen=\"-2147483648\"", " id=\"volume\"", "\xc3\x28", "\xff\xfe", "\0",
    };

    const char* const valueTokens[] = {
        "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e308", "4.9e-324", "", " ", "abc",
        "0x1p3", "1e99999999999", "99999999999999999999999", "-0", "1.0.0", "+", ".", "1e", "&#48;", "&amp;",
        "0.5 ", "\t1", "1,5", "true", "-2147483648", "2147483648",
    };

    constexpr juce::uint32 blobMagic = 0x21324356;
}

juce::MemoryBlock StateMutator::mutate (const juce::MemoryBlock& input, const std::vector<juce::MemoryBlock>& others)
{
    std::string bytes (static_cast<const char*> (input.getData()), input.getSize());
    const auto count = 1 + random.nextInt (6);

    for (int i = 0; i < count; ++i)
        mutateOnce (bytes, others);

    // Mostly a consistent header, so the parser sees the damage.
    if (bytes.size() >= 9 && random.nextInt (10) < 8)
    {
        // The nine bytes left out are the two header words and the last byte, so a 109-byte blob
        // stores a length of 100. Both words are written little-endian on big-endian machines too.
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (bytes.size() - 9));
        const auto magic = juce::ByteOrder::swapIfBigEndian (blobMagic);
        std::memcpy (bytes.data(), &magic, 4);
        std::memcpy (bytes.data() + 4, &length, 4);
    }

    return { bytes.data(), bytes.size() };
}

void StateMutator::mutateOnce (std::string& bytes, const std::vector<juce::MemoryBlock>& others)
{
    // Blobs near the size cap are slow to copy and mostly refused: rare.
    if (random.nextInt (60) == 0)
    {
        inflate (bytes);
        return;
    }

    // Twelve equal chances: value replacement has two of them, and default takes 11. A case whose
    // condition is not met leaves the bytes as they were.
    switch (random.nextInt (12))
    {
        case 0:
            if (! bytes.empty())
                bytes[(size_t) random.nextInt ((int) bytes.size())] ^= (char) (1 << random.nextInt (8));
            break;

        case 1:
            // The 13 choices count the zero byte at the front; the literal's own terminator is out
            // of reach.
            if (! bytes.empty())
                bytes[(size_t) random.nextInt ((int) bytes.size())] = "\0\xff<>\"&/!?;=#x"[random.nextInt (13)];
            break;

        case 2:
        {
            const auto at = position (bytes);
            bytes.erase (at, (size_t) random.nextInt (17));
            break;
        }

        case 3:
        {
            std::string junk ((size_t) (1 + random.nextInt (8)), '\0');

            for (auto& c : junk)
                c = (char) random.nextInt (256);

            bytes.insert (position (bytes), junk);
            break;
        }

        case 4:
        {
            const auto* token = xmlTokens[random.nextInt ((int) std::size (xmlTokens))];
            // The last token starts with a zero byte and so has a strlen of 0; the minimum of 1 is
            // what gets that byte inserted.
            bytes.insert (position (bytes), token, juce::jmax ((size_t) 1, std::strlen (token)));
            break;
        }

        case 5:
        {
            const auto from = position (bytes);
            const auto slice = bytes.substr (from, (size_t) random.nextInt (64));
            bytes.insert (position (bytes), slice);
            break;
        }

        case 6:
        case 7:
            replaceAValue (bytes);
            break;

        case 8:
            if (! others.empty())
            {
                const auto& other = others[(size_t) random.nextInt ((int) others.size())];
                const auto cut = (size_t) random.nextInt ((int) other.getSize() + 1);
                bytes = bytes.substr (0, position (bytes))
                      + std::string (static_cast<const char*> (other.getData()) + cut, other.getSize() - cut);
            }
            break;

        case 9:
            bytes.resize (position (bytes));
            break;

        case 10:
            // A length word that lies, or a bad magic.
            if (bytes.size() >= 8)
            {
                // mutate rewrites both words about eight times in ten, so a lie written here is
                // often overwritten before the blob is returned.
                const juce::uint32 lies[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, (juce::uint32) bytes.size() * 2 };
                auto word = lies[random.nextInt ((int) std::size (lies))];
                std::memcpy (bytes.data() + (random.nextBool() ? 4 : 0), &word, 4);
            }
            break;

        default:
            nest (bytes);
            break;
    }
}

void StateMutator::inflate (std::string& bytes)
{
    // A slice repeated until the blob is around the size cap.
    const auto from = position (bytes);
    const auto slice = bytes.substr (from, (size_t) (1 + random.nextInt (100)));
    // From 1,046,576 to 1,050,575 bytes, on both sides of 1 << 20.
    const auto target = (size_t) ((1 << 20) - 2000 + random.nextInt (4000));

    // An empty slice, drawn when from is the end, would keep the loop below from ever finishing.
    if (slice.empty() || bytes.size() >= target)
        return;

    std::string repeated;
    repeated.reserve (target);

    while (repeated.size() + bytes.size() < target)
        repeated += slice;

    bytes.insert (position (bytes), repeated);
}

void StateMutator::replaceAValue (std::string& bytes)
{
    // The search runs forward from a random point without wrapping, so values before it are passed
    // over and there may be none to replace.
    const auto start = bytes.find ("value=\"", position (bytes));

    if (start == std::string::npos)
        return;

    const auto valueStart = start + 7;
    const auto valueEnd = bytes.find ('"', valueStart);

    if (valueEnd == std::string::npos)
        return;

    bytes.replace (valueStart, valueEnd - valueStart, valueTokens[random.nextInt ((int) std::size (valueTokens))]);
}

void StateMutator::nest (std::string& bytes)
{
    // Nesting around the limit or far past it, at a random place.
    const int depths[] = { 2, 30, 31, 32, 33, 100, 511, 512, 513, 5000, 30000 };
    const auto levels = (size_t) depths[random.nextInt ((int) std::size (depths))];
    // The second form hides "/>" inside a quoted attribute, where a scan that ignores quotes would
    // take the element as closed.
    const auto* names = random.nextBool() ? "<n>" : "<n a=\"/>\">";
    std::string open, close;

    for (size_t i = 0; i < levels; ++i)
    {
        open += names;
        close += "</n>";
    }

    const auto at = bytes.find ("<PARAM ", position (bytes));
    // With the closers, the nest is complete and sits before the parameter; without them, the
    // parameter and what follows end up inside the innermost element.
    bytes.insert (at == std::string::npos ? position (bytes) : at, open + (random.nextBool() ? close : std::string()));
}
