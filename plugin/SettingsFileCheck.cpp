/*
 * Checks whether a JUCE settings file can be read back, and moves a bad one out of the way.
 * findProblem() limits the file's size before loading it, then tells the format by the first four
 * bytes: compressed binary, plain binary or, failing both, XML. Its answer is a phrase to follow
 * the file's name, such as "cannot be read", and an empty string means no problem was found. The
 * helpers follow the same convention.
 */
#include "plugin/SettingsFileCheck.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace
{
    // JUCE's PropertiesFile markers, little-endian as its readInt reads them.
    constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
    // Marks the same binary layout, compressed with zlib after the marker.
    constexpr int compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

    // Inflates in chunks of 64 KB, so the limit on the output holds whatever size the data expands
    // to. On a problem, out may hold the part inflated so far.
    juce::String inflateWithin (const void* data, size_t size, juce::MemoryBlock& out)
    {
        z_stream stream {};

        if (inflateInit (&stream) != Z_OK)
            return "cannot be inflated";

        // zlib declares its input pointer non-const but only reads through it.
        stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
        stream.avail_in = (uInt) size;
        std::array<Bytef, 65536> chunk;
        int result = Z_OK;

        while (result == Z_OK)
        {
            stream.next_out = chunk.data();
            stream.avail_out = (uInt) chunk.size();
            result = inflate (&stream, Z_NO_FLUSH);

            // Corrupt data ends here, and so does Z_BUF_ERROR, which inflate returns when it can
            // make no progress.
            if (result != Z_OK && result != Z_STREAM_END)
                break;

            const auto produced = chunk.size() - stream.avail_out;

            // Tested before the append, so out never grows past the limit.
            if (out.getSize() + produced > SettingsFileCheck::maxInflatedBytes)
            {
                inflateEnd (&stream);
                return "inflates to more than " + juce::File::descriptionOfSizeInBytes ((juce::int64) SettingsFileCheck::maxInflatedBytes);
            }

            out.append (chunk.data(), produced);

            if (produced == 0 && stream.avail_in == 0 && result == Z_OK)
                break;   // the input ended before the stream did
        }

        inflateEnd (&stream);
        // Only Z_STREAM_END proves the stream complete; any other result means it broke off.
        return result == Z_STREAM_END ? juce::String() : juce::String ("is damaged (its compressed data is cut short or corrupt)");
    }

    // The binary layout: a value count, then that many key and value strings,
    // each ended by a zero byte.
    juce::String checkBinary (const char* data, size_t size)
    {
        if (size < 4)
            return "is damaged (cut short)";

        const auto count = (int) juce::ByteOrder::littleEndianInt (data);
        size_t pos = 4;

        // Each pair takes at least two bytes.
        if (count < 0 || (size_t) count > (size - pos) / 2)
            return "is damaged (it claims " + juce::String (count) + " values)";

        // The check above keeps count * 2 within the bytes left: a size of 10 leaves 6 after the
        // count, so at most 3 pairs.
        for (int i = 0; i < count * 2; ++i)
        {
            // If the strings use up the data early, size - pos is 0 and memchr finds nothing.
            const auto* end = static_cast<const char*> (std::memchr (data + pos, 0, size - pos));

            if (end == nullptr)
                return "is damaged (cut short)";

            pos = (size_t) (end - data) + 1;
        }

        // Bytes after the last string are not counted as damage.
        return {};
    }
}

juce::String SettingsFileCheck::findProblem (const juce::File& settings)
{
    // A file that does not exist yet is no problem.
    if (! settings.existsAsFile())
        return {};

    const auto size = settings.getSize();

    if (size == 0)
        return {};   // nothing to lose: JUCE starts it afresh

    if (size > maxFileBytes)
        return "is " + juce::File::descriptionOfSizeInBytes (size) + ", more than the "
               + juce::File::descriptionOfSizeInBytes (maxFileBytes) + " a settings file may have";

    juce::MemoryBlock bytes;

    if (! settings.loadFileAsData (bytes))
        return "cannot be read";

    const auto* data = static_cast<const char*> (bytes.getData());
    // A file shorter than a marker gets 0, which matches neither format and falls through to the
    // XML check.
    const auto magic = bytes.getSize() >= 4 ? (int) juce::ByteOrder::littleEndianInt (data) : 0;

    if (magic == compressedMagic)
    {
        juce::MemoryBlock inflated;
        const auto problem = inflateWithin (data + 4, bytes.getSize() - 4, inflated);

        if (problem.isNotEmpty())
            return problem;

        return checkBinary (static_cast<const char*> (inflated.getData()), inflated.getSize());
    }

    if (magic == binaryMagic)
        return checkBinary (data + 4, bytes.getSize() - 4);

    juce::XmlDocument document (bytes.toString());
    const auto xml = document.getDocumentElement();

    // Well-formed XML with another root tag leaves no parse error, so the message then goes
    // without a detail.
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return "is damaged (not a settings file"
               + (document.getLastParseError().isNotEmpty() ? ": " + document.getLastParseError() : juce::String())
               + ")";

    return {};
}

// Renames "x.settings" to "x.settings.damaged" in the same folder, replacing an earlier file of
// that name. Returns the new place, or an empty File if the move failed.
juce::File SettingsFileCheck::setAside (const juce::File& settings)
{
    const auto aside = settings.getSiblingFile (settings.getFileName() + ".damaged");
    aside.deleteFile();
    return settings.moveFileTo (aside) ? aside : juce::File();
}
