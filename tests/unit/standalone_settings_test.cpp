/*
 * Writes settings files into a scratch folder and checks what SettingsFileCheck says about them.
 * The fixture gives each test its own folder and one settings path, which its writers overwrite.
 * Good files come from JUCE's own PropertiesFile, while damaged ones are built byte by byte or cut
 * from a good one. An empty string from findProblem means the file passes, and otherwise a phrase
 * in its text tells which check caught it. The last test covers moving a bad file out of the way
 * with setAside.
 */
#include "plugin/SettingsFileCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

// The standalone app's settings file as JUCE writes it passes the check in
// every storage format; a damaged, oversized or inflating file is found
// before JUCE's reader, which would inflate it without a limit.
namespace
{
    struct SettingsFolder : ::testing::Test
    {
        // Only its unique path is used: SetUp makes a directory there instead of a file.
        juce::TemporaryFile folderName;
        juce::File folder;
        juce::File settings;

        void SetUp() override
        {
            folder = folderName.getFile();
            ASSERT_TRUE (folder.createDirectory());
            settings = folder.getChildFile ("Kestrovan Fuzz.settings");
        }

        void TearDown() override { folder.deleteRecursively(); }

        // The PropertiesFile constructor reads whatever file is already there, then save rewrites
        // it in the given format. A failed ASSERT here leaves this helper only, not the test that
        // called it.
        void writeWithJuce (juce::PropertiesFile::StorageFormat format, int valueBytes = 3000) const
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            juce::PropertiesFile file (settings, options);
            file.setValue ("filterState", juce::String::repeatedString ("Q", valueBytes));
            file.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
            ASSERT_TRUE (file.save());
        }

        void writeBytes (const juce::MemoryBlock& bytes) const
        {
            ASSERT_TRUE (settings.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        // "CPRP" and a zlib stream of the given content, as JUCE's compressed format.
        static juce::MemoryBlock compressed (const juce::MemoryBlock& content)
        {
            juce::MemoryOutputStream out;
            // makeInt puts 'C' in the lowest byte and writeInt writes the lowest byte first, so
            // the file starts with the letters in reading order.
            out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
            {
                // The inner scope matters: the compressor's destructor finishes the zlib stream,
                // so it has to run before the block is taken from out.
                juce::GZIPCompressorOutputStream zip (out, 9);
                zip.write (content.getData(), content.getSize());
            }
            return out.getMemoryBlock();
        }

        // The binary layout: a count, then zero-ended key and value strings.
        static juce::MemoryBlock binaryPairs (int claimedCount, int realPairs)
        {
            juce::MemoryOutputStream out;
            // The count is written as claimed, whatever the number of pairs that follow, so a test
            // can make the two disagree. The four-letter format mark is left to the caller.
            out.writeInt (claimedCount);
            for (int i = 0; i < realPairs; ++i)
            {
                out.writeString ("key" + juce::String (i));
                out.writeString ("value");
            }
            return out.getMemoryBlock();
        }
    };
}

TEST_F (SettingsFolder, FilesJuceWritesInEachFormatPass)
{
    for (auto format : { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                         juce::PropertiesFile::storeAsCompressedBinary })
    {
        writeWithJuce (format);
        EXPECT_EQ (SettingsFileCheck::findProblem (settings), juce::String()) << (int) format;
    }

    settings.deleteFile();
    EXPECT_EQ (SettingsFileCheck::findProblem (settings), juce::String()) << "an absent file is no problem";
}

TEST_F (SettingsFolder, DamagedOversizedAndInflatingFilesAreFound)
{
    juce::MemoryBlock zeros (16u << 20, true);   // 16 MiB that deflate to a few kB

    writeWithJuce (juce::PropertiesFile::storeAsCompressedBinary);
    juce::MemoryBlock good;
    ASSERT_TRUE (settings.loadFileAsData (good));
    const juce::MemoryBlock cutShort (good.getData(), good.getSize() / 2);

    juce::MemoryBlock bitFlipped (good);
    // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
    // only the content can give the damage away.
    static_cast<char*> (bitFlipped.getData())[good.getSize() / 2] ^= 0x5a;

    juce::MemoryBlock binaryPrefix;
    binaryPrefix.append ("PROP", 4);
    auto truncatedBinary = binaryPairs (3, 3);
    // The last string is "value" and its zero, six bytes. Dropping three leaves "val" with no end.
    // The cut comes before the prefix is inserted, though it would hit the same bytes afterwards.
    truncatedBinary.setSize (truncatedBinary.getSize() - 3);
    truncatedBinary.insert (binaryPrefix.getData(), 4, 0);
    // The largest int, 2147483647, is claimed with a single pair behind it.
    auto hugeCount = binaryPairs (0x7fffffff, 1);
    hugeCount.insert (binaryPrefix.getData(), 4, 0);

    // The value alone is 1048586 bytes, ten over 1 MiB, so the file is too large whatever the
    // markup around it adds.
    const juce::String bigXml = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"filterState\" val=\""
                                + juce::String::repeatedString ("A", (1 << 20) + 10) + "\"/></PROPERTIES>";

    struct Case { const char* what; juce::MemoryBlock bytes; const char* phrase; };
    const Case cases[] = {
        { "a 16 MiB inflation bomb", compressed (zeros), "inflates to more than" },
        { "compressed data cut short", cutShort, "cut short or corrupt" },
        { "compressed data with a flipped byte", bitFlipped, "damaged" },
        { "binary pairs cut short", truncatedBinary, "cut short" },
        { "a value count far beyond the data", hugeCount, "claims" },
        { "an XML file over 1 MiB", juce::MemoryBlock (bigXml.toRawUTF8(), bigXml.getNumBytesAsUTF8()), "a settings file may have" },
        { "XML that is not a settings file", juce::MemoryBlock ("<HTML/>", 7), "not a settings file" },
        { "unfinished XML", juce::MemoryBlock ("<PROPERTIES><VALUE", 18), "not a settings file" },
        { "four junk bytes", juce::MemoryBlock ("\x01\x02\x03\x04", 4), "damaged" },
    };

    for (const auto& c : cases)
    {
        writeBytes (c.bytes);
        const auto problem = SettingsFileCheck::findProblem (settings);

        EXPECT_TRUE (problem.contains (c.phrase)) << c.what << ": \"" << problem << "\"";
    }
}

TEST_F (SettingsFolder, SetAsideKeepsTheBytesAndReplacesAnOlderCopy)
{
    const auto aside = folder.getChildFile ("Kestrovan Fuzz.settings.damaged");
    ASSERT_TRUE (aside.replaceWithText ("an older damaged file"));
    // The hex escape ends at the 'j', which is no hex digit, so the literal is four control bytes
    // and four letters, eight in all.
    writeBytes (juce::MemoryBlock ("\x01\x02\x03\x04junk", 8));

    EXPECT_EQ (SettingsFileCheck::setAside (settings), aside);
    EXPECT_FALSE (settings.exists());

    juce::MemoryBlock kept;
    ASSERT_TRUE (aside.loadFileAsData (kept));
    EXPECT_EQ (kept, juce::MemoryBlock ("\x01\x02\x03\x04junk", 8));
}
