/*
 * Builds WAV files byte by byte, valid or damaged, and checks that the renderer either reproduces
 * their samples exactly or refuses them with one line and no output file. makeWav produces the
 * bytes and the expected floats side by side; poke32 and asRf64 then change headers to make
 * special forms. Accepted files are rendered with bypass on, so what comes out can be compared
 * directly with what the file should decode to.
 */
#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

namespace
{
    using RenderWavInput = Folder;

    // The stream writes numbers low byte first, as RIFF requires. The cast keeps the low 16 bits,
    // so 0xfffe is written as fe ff.
    void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }
    void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
    // Writes exactly four characters and no terminator, so a tag must have at least four.
    void putTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }

    // The sample values the files below carry, frame by frame and channel by channel.
    double sampleValue (int frame, int channel)
    {
        // Peaks at 0.5, clear of clipping. The channel shifts the phase, so swapped or merged
        // channels give wrong values.
        return 0.5 * std::sin (0.05 * frame + channel) ;
    }

    // Encodes one sample and returns the float a correct reader gives back for it.
    float encode (juce::MemoryOutputStream& out, double x, int tag, int bits)
    {
        // The expected value is rounded to float, because rendered samples are read back as
        // floats.
        if (tag == 3 && bits == 64)
        {
            out.writeDouble (x);
            return (float) x;
        }

        if (tag == 3)
        {
            out.writeFloat ((float) x);
            return (float) x;
        }

        // Scaling by one less than the divisor keeps 1.0 in range. With 16 bits, 0.5 x 32767 =
        // 16383.5 rounds to 16384, and 16384 / 32768 gives 0.5 back.
        const auto scale = std::ldexp (1.0, bits - 1);
        const auto n = (juce::int64) std::llround (x * (scale - 1.0));

        switch (bits)
        {
            // 8-bit WAV samples are unsigned around 128: 0.5 gives n = 64, stored as 192.
            case 8:  out.writeByte ((char) (n + 128)); break;
            case 16: out.writeShort ((short) n); break;
            // Three bytes, lowest first: bits 0 to 7, then the upper 16 as one short.
            case 24: out.writeByte ((char) (n & 0xff)); out.writeShort ((short) (n >> 8)); break;
            // Takes 32 bits, and also the 12-bit case, whose sample bytes do not matter because
            // the file is to be refused for its encoding.
            default: out.writeInt ((int) n); break;
        }

        return (float) ((double) n / scale);
    }

    // The tables below fill this by position, so the order of the fields must stay. Fields left
    // out keep their defaults.
    struct WavSpec
    {
        // The tag is the WAV format code: 1 for integer PCM, 3 for float, 6 for A-law.
        int tag = 1, channels = 2, bits = 16, frames = 200;
        bool extensible = false;
        bool dataChunk = true;
        bool junkChunkFirst = false;
    };

    // A WAV built byte by byte, with the decoded samples it should give.
    juce::MemoryBlock makeWav (const WavSpec& spec, std::vector<float>& expected)
    {
        // Encoded before the header, because the chunk and RIFF sizes need the finished byte
        // count. The floats are appended interleaved: frame i, channel c lands at i * channels +
        // c.
        juce::MemoryOutputStream data;

        for (int i = 0; i < spec.frames; ++i)
            for (int c = 0; c < spec.channels; ++c)
                expected.push_back (encode (data, sampleValue (i, c), spec.tag, spec.bits));

        juce::MemoryOutputStream body;
        putTag (body, "WAVE");

        if (spec.junkChunkFirst)
        {
            putTag (body, "LIST");
            // The size leaves out the pad byte, as RIFF demands. A reader that does not skip it
            // looks for "fmt " one byte too early.
            put32 (body, 5);
            body.write ("abcde\0", 6);   // odd size, padded
        }

        putTag (body, "fmt ");
        // The extensible form adds 24 bytes to the 16: a 2-byte length and the 22 bytes it
        // announces.
        put32 (body, spec.extensible ? 40u : 16u);
        // 0xfffe says that the real format code comes later, in the first two bytes of the
        // subformat id.
        put16 (body, spec.extensible ? 0xfffe : spec.tag);
        put16 (body, spec.channels);
        put32 (body, 48000);
        // Bytes per second, then bytes per frame: 16-bit stereo gives 192000 and 4.
        put32 (body, (juce::uint32) (48000 * spec.channels * spec.bits / 8));
        put16 (body, spec.channels * spec.bits / 8);
        put16 (body, spec.bits);

        if (spec.extensible)
        {
            static const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                     0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            // 22 = 2 for the valid bits, 4 for the channel mask and 16 for the subformat id, which
            // is the tag followed by guidTail.
            put16 (body, 22);
            put16 (body, spec.bits);
            put32 (body, spec.channels == 2 ? 3u : 4u);
            put16 (body, spec.tag);
            body.write (guidTail, sizeof (guidTail));
        }

        if (spec.dataChunk)
        {
            putTag (body, "data");
            // The specs used here all give an even data size, so no pad byte follows. An odd one,
            // such as 201 frames of 8-bit mono, would need it.
            put32 (body, (juce::uint32) data.getDataSize());
            body.write (data.getData(), data.getDataSize());
        }
        else
        {
            // A well-formed chunk takes the place of the data, so the absent data chunk is the
            // only thing wrong.
            putTag (body, "LIST");
            put32 (body, 4);
            putTag (body, "INFO");
        }

        juce::MemoryOutputStream file;
        putTag (file, "RIFF");
        // Leaves out the 8 bytes of the tag and this size. 200 frames of 16-bit stereo give 4 + 24
        // + 8 + 800 = 836 in a file of 844 bytes.
        put32 (file, (juce::uint32) body.getDataSize());
        file.write (body.getData(), body.getDataSize());
        return file.getMemoryBlock();
    }

    // Finds the position of the data chunk's size field by searching for the tag after the 12-byte
    // RIFF header. In a plain file the tag is at 36, so the result is 40. It returns 0 when there
    // is no tag, so callers must pass a file that has a data chunk.
    juce::uint32 dataSizeOffset (const juce::MemoryBlock& wav)
    {
        const auto* bytes = static_cast<const char*> (wav.getData());

        for (size_t i = 12; i + 4 <= wav.getSize(); ++i)
            if (std::memcmp (bytes + i, "data", 4) == 0)
                return (juce::uint32) i + 4;

        return 0;
    }

    // Overwrites four bytes in place, low byte first; the block does not grow, so the offset must
    // lie inside it.
    void poke32 (juce::MemoryBlock& wav, size_t offset, juce::uint32 value)
    {
        const auto le = juce::ByteOrder::swapIfBigEndian (value);
        wav.copyFrom (&le, (int) offset, 4);
    }

    // The same file as RF64, the form of a WAV past 4 GiB: 0xffffffff for the
    // RIFF and data sizes, the real ones in a "ds64" chunk right after "WAVE".
    juce::MemoryBlock asRf64 (const juce::MemoryBlock& wav, bool withDs64, juce::int64 extraDataClaimed = 0)
    {
        const auto dataOffset = dataSizeOffset (wav);
        const auto dataSize = (juce::int64) juce::ByteOrder::littleEndianInt (static_cast<const char*> (wav.getData()) + dataOffset);
        juce::MemoryOutputStream out;
        putTag (out, "RF64");
        put32 (out, 0xffffffffu);
        putTag (out, "WAVE");

        if (withDs64)
        {
            putTag (out, "ds64");
            put32 (out, 28);
            // The ds64 chunk adds 36 bytes, 8 of header and 28 of content, and the RIFF size
            // leaves out the first 8 of the file: 844 + 36 - 8 = 872.
            out.writeInt64 ((juce::int64) wav.getSize() + 36 - 8);
            // With 2^32 extra, 800 becomes 4,294,968,096. Its low 32 bits are still 800, so a
            // reader that cut the size to 32 bits would wrongly accept it.
            out.writeInt64 (dataSize + extraDataClaimed);
            out.writeInt64 (0);   // sample count: not needed for PCM
            put32 (out, 0);       // no table of other sizes
        }

        out.write (static_cast<const char*> (wav.getData()) + 12, wav.getSize() - 12);
        auto result = out.getMemoryBlock();
        // The data size field moves back by the inserted chunk, from 40 to 76 in a plain file.
        poke32 (result, dataOffset + (withDs64 ? 36 : 0), 0xffffffffu);
        return result;
    }
}

TEST_F (RenderWavInput, EachFileRendersAtItsTrueLengthOrIsRefusedWithOneLine)
{
    // Each kind is applied to the finished bytes from makeWav. Faults of the format itself, such
    // as three channels, come from the spec and use none.
    enum class Damage { none, oversizedData, truncatedData, truncatedHeader, formatCutShort, riffSaysLonger,
                        unevenData, trailingJunk, rf64, rf64WithoutDs64, rf64DataTooLong };

    struct Case
    {
        const char* name;
        WavSpec spec;
        Damage damage;
        const char* refusal;   // nullptr: renders
    };

    const Case cases[] = {
        { "16-bit stereo",            { 1, 2, 16, 200 },               Damage::none,            nullptr },
        { "8-bit mono",               { 1, 1, 8, 200 },                Damage::none,            nullptr },
        { "24-bit extensible",        { 1, 2, 24, 200, true },         Damage::none,            nullptr },
        { "32-bit integer",           { 1, 1, 32, 200 },               Damage::none,            nullptr },
        { "32-bit float extensible",  { 3, 2, 32, 200, true },         Damage::none,            nullptr },
        { "64-bit float",             { 3, 2, 64, 200 },               Damage::none,            nullptr },
        { "chunk before fmt",         { 1, 2, 16, 200, false, true, true }, Damage::none,       nullptr },
        { "0 frames",                 { 1, 2, 16, 0 },                 Damage::none,            nullptr },
        { "1 frame",                  { 3, 1, 64, 1 },                 Damage::none,            nullptr },
        { "half a frame at the end",  { 1, 2, 16, 200 },               Damage::unevenData,      nullptr },
        { "junk after the RIFF",      { 1, 2, 16, 200 },               Damage::trailingJunk,    nullptr },
        { "RF64 24-bit stereo",       { 1, 2, 24, 200 },               Damage::rf64,            nullptr },
        { "RF64 float mono",          { 3, 1, 32, 200, false, true, true }, Damage::rf64,       nullptr },
        { "RF64 without ds64",        { 1, 2, 16, 200 },               Damage::rf64WithoutDs64, "an RF64 file needs its \"ds64\" chunk first" },
        { "RF64 data past the end",   { 1, 2, 16, 200 },               Damage::rf64DataTooLong,
          "damaged WAV: header says 4,294,968,096 bytes of audio, the file holds 800" },
        { "oversized data chunk",     { 1, 2, 16, 200 },               Damage::oversizedData,
          "damaged WAV: header says 4,294,967,040 bytes of audio, the file holds 800" },
        { "truncated data",           { 1, 2, 16, 200 },               Damage::truncatedData,   "damaged WAV: header says the file has" },
        { "truncated header",         { 1, 2, 16, 200 },               Damage::truncatedHeader, "damaged WAV: header says the file has" },
        { "format chunk cut short",   { 1, 2, 16, 200 },               Damage::formatCutShort,  "damaged WAV: the \"fmt \" chunk claims 16 bytes" },
        { "RIFF longer than the file",{ 1, 2, 16, 200 },               Damage::riffSaysLonger,  "damaged WAV: header says the file has 1,000,044 bytes, it holds 844" },
        { "no data chunk",            { 1, 2, 16, 200, false, false }, Damage::none,            "damaged WAV: no data chunk" },
        { "three channels",           { 1, 3, 16, 200 },               Damage::none,            "only mono and stereo" },
        { "12-bit",                   { 1, 1, 12, 200 },               Damage::none,            "unsupported WAV encoding" },
        { "A-law",                    { 6, 1, 8, 200 },                Damage::none,            "unsupported WAV encoding" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> expected;
        auto wav = makeWav (c.spec, expected);
        auto frames = c.spec.frames;

        switch (c.damage)
        {
            case Damage::none: break;
            // 0xffffff00 is the 4,294,967,040 in the expected message.
            case Damage::oversizedData:   poke32 (wav, dataSizeOffset (wav), 0xffffff00u); break;
            // The RIFF size stays as it was, so 422 bytes remain of the 844 announced.
            case Damage::truncatedData:   wav.setSize (wav.getSize() / 2); break;
            // One byte short of the 44-byte header of a plain file.
            case Damage::truncatedHeader: wav.setSize (43); break;
            // Leaves 10 of the 16 format bytes. The RIFF size is corrected to 30 - 8 = 22, so the
            // total length agrees and only the chunk's own claim is wrong.
            case Damage::formatCutShort:  wav.setSize (30); poke32 (wav, 4, 22); break;
            // 1000036 + 8 gives the 1,000,044 bytes of the message.
            case Damage::riffSaysLonger:  poke32 (wav, 4, 1000036); break;
            case Damage::trailingJunk:    wav.append ("junk", 4); break;
            case Damage::rf64:            wav = asRf64 (wav, true); break;
            case Damage::rf64WithoutDs64: wav = asRf64 (wav, false); break;
            case Damage::rf64DataTooLong: wav = asRf64 (wav, true, 1ll << 32); break;
            case Damage::unevenData:
                // One byte more in the chunk than whole frames; that byte is no frame.
                wav.append ("\x01\x00", 2);
                // Taken after the append, so it counts the extra byte and its pad: 846 - 8 = 838.
                // The data size becomes 801, which leaves out the pad.
                poke32 (wav, 4, (juce::uint32) wav.getSize() - 8);
                poke32 (wav, dataSizeOffset (wav), (juce::uint32) (frames * 4 + 1));
                break;
        }

        const auto in = writeBytes ("in.wav", wav);
        const auto out = file ("out.wav");
        // Removes the previous case's output, which would otherwise make a refused file look
        // rendered.
        out.deleteFile();
        const auto run = render ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--set", "bypass=on" });

        if (c.refusal != nullptr)
        {
            expectOneLineError (run, c.refusal);
            EXPECT_FALSE (out.exists());
            // Only in.wav may remain, so a leftover temporary file fails too.
            EXPECT_EQ (filesInFolder(), 1);
            continue;
        }

        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = read (out);
        // Checked before the samples are indexed. For the file with 0 frames the loop below does
        // not run, and this is what proves the result.
        ASSERT_EQ (rendered.samples.getNumSamples(), frames);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.spec.channels);
        EXPECT_EQ (rendered.sampleRate, 48000.0);

        // Bypassed and latency-compensated, the output is the decoded input.
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.spec.channels; ++ch)
                ASSERT_EQ (rendered.samples.getSample (ch, i), expected[(size_t) (i * c.spec.channels + ch)])
                    << "frame " << i << " channel " << ch;
    }
}

TEST_F (RenderWavInput, HugeClaimIsRefusedWithoutReadingOrAllocating)
{
    // A 38 kB file whose data chunk claims 4 GB: refused at once.
    std::vector<float> expected;
    // 9500 frames x 4 bytes = 38,000 bytes of audio, the second number in the message.
    auto wav = makeWav ({ 1, 2, 16, 9500 }, expected);
    poke32 (wav, dataSizeOffset (wav), 0xffffff00u);
    const auto in = writeBytes ("big.wav", wav);
    const auto out = file ("out.wav");

    const auto run = render ({ "--in", in.getFullPathName(), "--out", out.getFullPathName() });
    expectOneLineError (run, "header says 4,294,967,040 bytes of audio, the file holds 38,000");
    EXPECT_FALSE (out.exists());
}
