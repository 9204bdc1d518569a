/*
 * Walks the chunks of a RIFF or RF64 file to find its format and audio, then turns interleaved
 * little-endian samples into one float array per channel. open() has to succeed first: it sets the
 * format, the frame count and the piece buffer, and leaves the stream on the first audio byte.
 * readNext() relies on all four and carries on from wherever the stream stopped. The static read()
 * runs both on a local reader.
 */
#include "tools/render/WavReader.h"

namespace
{
    constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;

    // A comma goes in front of a digit when the digits still to come are a multiple of three:
    // 1234567 has seven, so i = 1 and i = 4 give 1,234,567.
    juce::String withCommas (juce::int64 n)
    {
        auto digits = juce::String (n);
        juce::String result;

        for (int i = 0; i < digits.length(); ++i)
        {
            if (i > 0 && (digits.length() - i) % 3 == 0)
                result << ",";

            result << digits[i];
        }

        return result;
    }

    using Format = WavReader::Format;

    // Bounds the piece buffer: two channels of 64 bits make 16 bytes a frame, so 65,536 bytes at
    // most.
    constexpr int framesPerPiece = 4096;

    // Reads the fields in file order and may stop short of the chunk's end, since open() seeks to
    // the next chunk by position.
    bool readFormat (juce::InputStream& in, juce::uint32 size, Format& format, juce::String& error)
    {
        if (size < 16)
        {
            error = "damaged WAV: the format chunk has " + juce::String (size) + " bytes, it needs 16";
            return false;
        }

        // The unsigned cast keeps 0xfffe from arriving as -2, which would not match
        // formatExtensible.
        format.tag = (int) (juce::uint16) in.readShort();
        format.channels = (int) (juce::uint16) in.readShort();
        format.rate = (double) (juce::uint32) in.readInt();
        in.readInt();   // bytes per second: derived, not trusted
        format.blockAlign = (int) (juce::uint16) in.readShort();
        format.bits = (int) (juce::uint16) in.readShort();

        if (format.tag == formatExtensible)
        {
            if (size < 40)
            {
                error = "damaged WAV: the extensible format chunk has " + juce::String (size) + " bytes, it needs 40";
                return false;
            }

            in.readShort();   // extension size
            in.readShort();   // valid bits: the container size decides the decoding
            in.readInt();     // channel mask
            // From here on the tag is a plain encoding, so neither the checks below nor decode()
            // need an extensible case.
            format.tag = (int) (juce::uint16) in.readShort();   // first two bytes of the sub-format GUID
        }

        const bool pcm = format.tag == formatPcm && (format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32);
        const bool flt = format.tag == formatFloat && (format.bits == 32 || format.bits == 64);

        if (! pcm && ! flt)
        {
            error = "unsupported WAV encoding (format " + juce::String (format.tag) + ", " + juce::String (format.bits)
                  + " bits): integer PCM of 8, 16, 24 or 32 bits and float of 32 or 64 bits can be read";
            return false;
        }

        if (format.channels < 1 || format.channels > 2)
        {
            error = "only mono and stereo WAV files can be rendered, this one has " + juce::String (format.channels) + " channels";
            return false;
        }

        if (! (format.rate >= 1000.0 && format.rate <= 768000.0))
        {
            error = "unsupported WAV sample rate: " + juce::String (format.rate, 0) + " Hz (1,000 to 768,000 can be rendered)";
            return false;
        }

        // readNext() steps by blockAlign but finds a channel from the bit depth, so the two must
        // agree: 24-bit stereo needs 2 * 24 / 8 = 6. It also rules out a zero blockAlign, by which
        // open() divides.
        if (format.blockAlign != format.channels * format.bits / 8)
        {
            error = "damaged WAV: the header's frame size (" + juce::String (format.blockAlign) + " bytes) does not match "
                  + juce::String (format.channels) + " channels of " + juce::String (format.bits) + " bits";
            return false;
        }

        return true;
    }

    // Needs bits / 8 readable bytes at p. Integers are divided by half their range, so the lowest
    // value gives -1 and the highest stays at or just under 1; floats pass through unclamped.
    float decode (const char* p, const Format& format)
    {
        if (format.tag == formatFloat && format.bits == 32)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (p);
            float x;
            // Copies the bit pattern; a plain cast would convert the integer's value instead.
            std::memcpy (&x, &bits, sizeof (x));
            return x;
        }

        if (format.tag == formatFloat)
        {
            const auto bits = juce::ByteOrder::littleEndianInt64 (p);
            double x;
            std::memcpy (&x, &bits, sizeof (x));
            return (float) x;
        }

        switch (format.bits)
        {
            // 8-bit WAV is unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
            case 8:  return ((float) (juce::uint8) p[0] - 128.0f) / 128.0f;
            // The signed cast restores the sign: 0x8000 becomes -32768, hence -1.
            case 16: return (float) (juce::int16) juce::ByteOrder::littleEndianShort (p) / 32768.0f;
            case 24: return (float) juce::ByteOrder::littleEndian24Bit (p) / 8388608.0f;
            // Only 32 bits are left, as readFormat() let no other depth through. A double holds
            // them exactly, so rounding happens once, in the cast to float.
            default: return (float) ((double) (juce::int32) juce::ByteOrder::littleEndianInt (p) / 2147483648.0);
        }
    }
}

bool WavReader::open (const juce::File& fileToRead, juce::String& error)
{
    file = fileToRead;
    in = std::make_unique<juce::FileInputStream> (file);
    format = {};
    // Resets a reused reader, so a failed open leaves no frames to read.
    numFrames = framesRead = 0;

    if (! in->openedOk())
    {
        error = "cannot read the input file: " + file.getFullPathName();
        return false;
    }

    const auto fileSize = in->getTotalLength();
    char tag[4];

    if (fileSize < 12 || in->read (tag, 4) != 4 || (std::memcmp (tag, "RIFF", 4) != 0 && std::memcmp (tag, "RF64", 4) != 0))
    {
        error = "not a WAV file: " + file.getFullPathName();
        return false;
    }

    const bool rf64 = std::memcmp (tag, "RF64", 4) == 0;
    auto riffSize = (juce::int64) (juce::uint32) in->readInt();

    if (in->read (tag, 4) != 4 || std::memcmp (tag, "WAVE", 4) != 0)
    {
        error = "not a WAV file: " + file.getFullPathName();
        return false;
    }

    // RF64 (a WAV past 4 GiB, as this program writes one): the sizes that do
    // not fit 32 bits are 0xffffffff, and the real ones in a "ds64" chunk first.
    juce::int64 dataSize64 = -1;

    if (rf64)
    {
        // The 20 bytes are the 12 of the file header plus this chunk's own tag and size. -1 stands
        // for a missing chunk and fails the size test below.
        const auto size = fileSize >= 20 && in->read (tag, 4) == 4 && std::memcmp (tag, "ds64", 4) == 0
                        ? (juce::int64) (juce::uint32) in->readInt() : -1;

        if (size < 24 || size > fileSize - 20)
        {
            error = "damaged WAV: an RF64 file needs its \"ds64\" chunk first";
            return false;
        }

        const auto riffSize64 = in->readInt64();
        dataSize64 = in->readInt64();

        if (riffSize64 < 0 || dataSize64 < 0)
        {
            error = "damaged WAV: the \"ds64\" chunk's sizes are negative";
            return false;
        }

        // The 64-bit size counts only when the 32-bit field holds the marker; otherwise the field
        // itself stands.
        if (riffSize == 0xffffffff)
            riffSize = riffSize64;

        // Skips whatever follows the two sizes. The chunk's body starts at byte 20, so a size of
        // 28 leads to byte 48.
        in->setPosition (20 + size + (size & 1));
    }

    // One byte of slack: some writers leave off the final chunk's pad byte.
    if (riffSize + 8 > fileSize + 1)
    {
        // The RIFF size leaves out its own tag and size field, hence the 8: a size of 1,000 means
        // 1,008 bytes, so a file of 1,007 passes and one of 1,006 ends here. Extra bytes at the
        // end are accepted.
        error = "damaged WAV: header says the file has " + withCommas (riffSize + 8) + " bytes, it holds "
              + withCommas (fileSize);
        return false;
    }

    bool haveFormat = false;

    // Each turn moves at least the 8 bytes of a chunk header forward, so the loop ends at the
    // audio, at an error or at the end of the file.
    for (;;)
    {
        const auto position = in->getPosition();

        if (position + 8 > fileSize)
        {
            error = haveFormat ? "damaged WAV: no data chunk" : "damaged WAV: no format chunk";
            return false;
        }

        in->read (tag, 4);
        auto size = (juce::int64) (juce::uint32) in->readInt();
        const auto available = fileSize - (position + 8);

        // Handled before the general size check, because an RF64 marker must first be swapped for
        // the real size.
        if (std::memcmp (tag, "data", 4) == 0)
        {
            if (rf64 && size == 0xffffffff)
                size = dataSize64;

            if (! haveFormat)
            {
                error = "damaged WAV: the data chunk comes before the format chunk";
                return false;
            }

            if (size > available)
            {
                error = "damaged WAV: header says " + withCommas (size) + " bytes of audio, the file holds "
                      + withCommas (available);
                return false;
            }

            // Whole frames only: 10 bytes at 4 a frame give 2, and the rest is ignored. An empty
            // chunk is valid and gives 0.
            const auto frames = size / format.blockAlign;

            // Buffer sizes and readNext() counts are ints, so read() can narrow the frame count
            // without loss.
            if (frames > std::numeric_limits<int>::max())
            {
                error = "WAV file too long to render: " + withCommas (frames) + " frames";
                return false;
            }

            numFrames = frames;
            piece.malloc ((size_t) (framesPerPiece * format.blockAlign));
            return true;
        }

        if (size > available)
        {
            error = "damaged WAV: the \"" + juce::String (tag, 4) + "\" chunk claims " + withCommas (size)
                  + " bytes, the file holds " + withCommas (available) + " after it";
            return false;
        }

        if (std::memcmp (tag, "fmt ", 4) == 0)
        {
            if (! readFormat (*in, (juce::uint32) size, format, error))
                return false;

            haveFormat = true;
        }

        // Chunks are padded to an even size.
        in->setPosition (position + 8 + size + (size & 1));
    }
}

// On failure, pieces already decoded stay in destination and framesRead does not move.
bool WavReader::readNext (juce::AudioBuffer<float>& destination, int count, juce::String& error)
{
    jassert (count >= 0 && count <= getFramesLeft() && count <= destination.getNumSamples());
    jassert (destination.getNumChannels() >= format.channels);
    const auto bytesPerSample = format.bits / 8;

    // A count of 10,000 is read as 4,096, 4,096 and 1,808 frames.
    for (int start = 0; start < count; start += framesPerPiece)
    {
        const auto frames = juce::jmin (framesPerPiece, count - start);

        // The header was checked against the file's size, so a short read
        // means the file changed underneath us.
        if (in->read (piece.get(), frames * format.blockAlign) != frames * format.blockAlign)
        {
            error = "cannot read the input file: " + file.getFullPathName();
            return false;
        }

        for (int c = 0; c < format.channels; ++c)
        {
            auto* out = destination.getWritePointer (c, start);
            // In 16-bit stereo the second channel starts at byte 2 and moves on 4 bytes a frame.
            const auto* p = piece.get() + c * bytesPerSample;

            for (int i = 0; i < frames; ++i, p += format.blockAlign)
                out[i] = decode (p, format);
        }
    }

    framesRead += count;
    return true;
}

// When open() fails, samples and sampleRate keep their old values.
bool WavReader::read (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate,
                      juce::String& error)
{
    WavReader reader;

    if (! reader.open (file, error))
        return false;

    samples.setSize (reader.getNumChannels(), (int) reader.getNumFrames());
    sampleRate = reader.getSampleRate();
    return reader.readNext (samples, samples.getNumSamples(), error);
}
