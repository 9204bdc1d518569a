#include "plugin/StateReader.h"

#include <cstring>
#include <unordered_set>

namespace StateReader
{
namespace
{
    // Well-formed UTF-8 up to the first NUL (where JUCE stops reading): every
    // continuation byte 10xxxxxx, no overlong forms, no surrogates, nothing
    // beyond U+10FFFF. JUCE's own check only compares a sequence's bytes as
    // one number, so "\xf1\x99tp" passes it and is then decoded differently
    // at every save and restore.
    bool isWellFormedUtf8 (const char* text, size_t size) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text);
        const auto* end = p + size;

        while (p < end && *p != 0)
        {
            const auto lead = *p++;

            if (lead < 0x80)
                continue;

            int extra = 0;
            juce::uint32 codePoint = 0, smallest = 0;

            if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
            else return false;

            if (end - p < extra)
                return false;

            for (int i = 0; i < extra; ++i, ++p)
            {
                if ((*p & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (*p & 0x3fu);
            }

            if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
        }

        return true;
    }

    // "VC2!" little-endian, the magic of juce::AudioProcessor::copyXmlToBinary.
    constexpr juce::uint32 blobMagic = 0x21324356;
    constexpr int headerBytes = 8;

    bool startsWith (const char* p, const char* end, const char* prefix)
    {
        const auto n = std::strlen (prefix);
        return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
    }

    // Just past the first `terminator` at or after p, or end when there is none.
    const char* skipPast (const char* p, const char* end, const char* terminator)
    {
        const auto n = std::strlen (terminator);

        for (; (size_t) (end - p) >= n; ++p)
            if (std::memcmp (p, terminator, n) == 0)
                return p + n;

        return end;
    }

    // The '>' that ends the tag opened at p (quoted attribute values may hold
    // one), or end when the tag is never closed.
    const char* endOfTag (const char* p, const char* end)
    {
        for (++p; p < end; ++p)
        {
            if (*p == '>')
                return p;

            if (*p == '=')
            {
                auto q = p + 1;

                while (q < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *q))
                    ++q;

                if (q < end && (*q == '"' || *q == '\''))
                {
                    const auto* close = static_cast<const char*> (std::memchr (q + 1, *q, (size_t) (end - q - 1)));

                    if (close == nullptr)
                        return end;

                    p = close;
                }
            }
        }

        return end;
    }

    // The parsed tree is walked once more without recursion: the tree
    // functions that follow (fromXml, the copies the host makes) recurse.
    bool isShallowEnough (const juce::XmlElement& root)
    {
        std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };

        while (! pending.empty())
        {
            const auto [element, depth] = pending.back();
            pending.pop_back();

            if (depth > maxDepth)
                return false;

            for (auto* child : element->getChildIterator())
                pending.emplace_back (child, depth + 1);
        }

        return true;
    }

    // XML allows an attribute name once per element; JUCE's tree keeps every
    // copy but reads and writes only one, so such a state would not survive a
    // round trip as it came. It is not one of ours: refused.
    bool hasRepeatedProperties (const juce::ValueTree& root)
    {
        std::vector<juce::ValueTree> pending { root };
        std::unordered_set<const void*> names;

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();
            names.clear();

            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (! names.insert (tree.getPropertyName (i).getCharPointer().getAddress()).second)
                    return true;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return false;
    }
}

bool isSafeToParse (const char* text, size_t numBytes)
{
    // The parser's string ends at the first zero byte.
    const auto* end = static_cast<const char*> (std::memchr (text, 0, numBytes));

    if (end == nullptr)
        end = text + numBytes;

    // Upper bounds: every '<' may open an element, every '=' end an attribute's name.
    if (std::count (text, end, '<') > maxElements || std::count (text, end, '=') > maxAttributes)
        return false;

    int depth = 0;
    bool elementSeen = false;

    for (const auto* p = text; p < end;)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
            p = skipPast (p + 4, end, "-->");
        else if (startsWith (p, end, "<![CDATA["))
            p = skipPast (p + 9, end, "]]>");
        else if (startsWith (p, end, "<!"))
            return false;   // a DTD, an entity or another declaration: never in a state of ours
        else if (startsWith (p, end, "<?"))
        {
            // Only the declaration before the root: JUCE's parser loops for
            // ever on a processing instruction followed by text inside an
            // element. A state of ours never has one there, and the writer
            // escapes every '<' in values, so none is looked for in quotes.
            if (elementSeen)
                return false;

            p = skipPast (p + 2, end, "?>");
        }
        else if (startsWith (p, end, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            p = skipPast (p + 2, end, ">");
        }
        else
        {
            const auto* close = endOfTag (p, end);

            if (close == end)
                break;

            if (close[-1] != '/' && ++depth > maxDepth)
                return false;

            if (! elementSeen && skipPast (p, end, "<?") != end)
                return false;

            elementSeen = true;
            p = close + 1;
        }
    }

    return true;
}

juce::ValueTree read (const void* data, int sizeInBytes, const juce::Identifier& treeType)
{
    // The size cap comes first, so a huge blob costs nothing but this test.
    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > maxBlobBytes)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != blobMagic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (storedLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + headerBytes;
    const auto textBytes = juce::jmin (sizeInBytes - headerBytes, storedLength);

    // JUCE writes UTF-8; in text that is not, its string classes disagree
    // about the characters (a number reads one way when checked and
    // another when applied), so such a state is refused too.
    if (! isWellFormedUtf8 (text, (size_t) textBytes) || ! isSafeToParse (text, (size_t) textBytes))
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, textBytes));

    if (xml == nullptr || ! xml->hasTagName (treeType.toString()) || ! isShallowEnough (*xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperties (tree))
        return {};

    return tree;
}
}
