// kfuzz-alias: the sine inputs and the analysis of the aliasing table.
//
//   kfuzz-alias sine FREQUENCY DBFS OUT.wav     a 48 kHz mono float WAV sine on an exact analysis bin
//   kfuzz-alias measure FREQUENCY IN.wav        prints "alias-to-harmonic-dB worst-alias-dB"
//
// FREQUENCY is the wanted one; both commands move it to the same exact bin.

#include "tools/bench/AliasMeasure.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Both commands use this rate to find the bin. readWav does not look at the rate in the
    // header, so a file to be measured has to be at 48 kHz.
    constexpr double rate = 48000.0;

    // Lowest byte first, as WAV files store their numbers, whatever the byte order of the machine.
    void put32 (std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s += (char) ((v >> (8 * i)) & 0xff); }
    void put16 (std::string& s, std::uint16_t v) { s += (char) (v & 0xff); s += (char) (v >> 8); }

    bool writeWav (const char* path, const std::vector<float>& x)
    {
        std::string s = "RIFF";
        // The 36 bytes are "WAVE" (4), the format chunk with its header (24) and the data chunk's
        // header (8). The 90560 samples of a 48 kHz sine give 362240 data bytes and 362276 here.
        put32 (s, (std::uint32_t) (36 + 4 * x.size()));
        s += "WAVEfmt ";
        // Format 3 is IEEE float, then one channel. The next line holds 4 bytes per frame and 32
        // bits per sample.
        put32 (s, 16); put16 (s, 3); put16 (s, 1); put32 (s, (std::uint32_t) rate);
        put32 (s, (std::uint32_t) rate * 4); put16 (s, 4); put16 (s, 32);
        s += "data";
        put32 (s, (std::uint32_t) (4 * x.size()));
        s.append (reinterpret_cast<const char*> (x.data()), 4 * x.size());
        std::ofstream out (path, std::ios::binary);
        out << s;
        return (bool) out;
    }

    // The top byte is widened first, because a value of 128 or more shifted by 24 would not fit an
    // int.
    std::uint32_t get32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t) p[3] << 24); }
    std::uint16_t get16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

    // The first channel of a float or 16/32-bit integer WAV.
    bool readWav (const char* path, std::vector<float>& x)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<unsigned char> d ((std::istreambuf_iterator<char> (in)), {});
        if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0)
            return false;

        int format = 0, channels = 0, bits = 0;
        for (size_t pos = 12; pos + 8 <= d.size();)
        {
            const auto size = get32 (&d[pos + 4]);
            const auto* body = &d[pos + 8];
            // A chunk that claims to run past the end of the file fails the whole read, so body
            // can be read up to size.
            if (pos + 8 + size > d.size())
                return false;

            if (std::memcmp (&d[pos], "fmt ", 4) == 0)
            {
                format = get16 (body);
                channels = get16 (body + 2);
                bits = get16 (body + 14);
                // 0xfffe marks the extensible header, where the real format code is the first two
                // bytes of the sub-format at offset 24. Reaching them takes 26 bytes.
                if (format == 0xfffe && size >= 26)
                    format = get16 (body + 24);
            }
            else if (std::memcmp (&d[pos], "data", 4) == 0 && channels > 0)
            {
                // Reached only once a format chunk has given a channel count. For 16-bit stereo a
                // frame is 4 bytes, and only its first 2 are read below.
                const auto frameBytes = (size_t) channels * (size_t) bits / 8;
                for (size_t f = 0; f + frameBytes <= size; f += frameBytes)
                {
                    const auto* p = body + f;
                    // Copied with memcpy because a sample in the byte buffer need not be aligned
                    // for a float.
                    if (format == 3 && bits == 32) { float v; std::memcpy (&v, p, 4); x.push_back (v); }
                    else if (format == 3 && bits == 64) { double v; std::memcpy (&v, p, 8); x.push_back ((float) v); }
                    else if (format == 1 && bits == 16) x.push_back ((float) (std::int16_t) get16 (p) / 32768.0f);
                    else if (format == 1 && bits == 32) x.push_back ((float) ((double) (std::int32_t) get32 (p) / 2147483648.0));
                    else return false;
                }
                return true;
            }

            // Chunks are padded to an even length, and the pad byte is not part of size: a 5-byte
            // chunk moves pos by 14.
            pos += 8 + size + (size & 1);
        }

        return false;
    }
}

int main (int argc, char** argv)
{
    using namespace aliasmeasure;

    if (argc == 5 && std::strcmp (argv[1], "sine") == 0)
    {
        // For 750 Hz the nearest bin is 1024, which becomes 1025, so the sine is really at about
        // 750.73 Hz.
        const auto bin = exactBin (std::atof (argv[2]), rate);
        return writeWav (argv[4], makeSine (bin, std::atof (argv[3]), rate)) ? 0 : 1;
    }

    if (argc == 4 && std::strcmp (argv[1], "measure") == 0)
    {
        std::vector<float> x;
        if (! readWav (argv[3], x))
        {
            std::fprintf (stderr, "kfuzz-alias: cannot read %s\n", argv[3]);
            return 1;
        }

        // FREQUENCY has to be the one given to the sine command, or the harmonics are looked for
        // at the wrong bins. Samples missing from a short file count as silence.
        const auto f = measure (x.data(), (int) x.size(), exactBin (std::atof (argv[2]), rate), rate);
        std::printf ("%.1f %.1f\n", f.aliasToHarmonicDb, f.worstAliasDb);
        return 0;
    }

    std::fprintf (stderr, "usage: kfuzz-alias sine FREQUENCY DBFS OUT.wav | kfuzz-alias measure FREQUENCY IN.wav\n");
    return 2;
}
