#include "tests/module/RenderCliFixture.h"
#include "tools/bench/AliasMeasure.h"

#include <cstring>

// Aliasing at full drive through the built bundles, with the high quality:
// sines at -12 and -24 dBFS, 48 kHz, each fuzz type at fuzz 1 with auto gain
// off, measured 20 Hz to 20 kHz as alias-to-harmonic energy and the
// strongest single alias re the fundamental (tools/bench/AliasMeasure.h).
// Neither may exceed guitarix's 4x oversampled gx_fuzz at DRIVE 100 on the
// same input. Its figures were measured once, with
//     tools/bench/alias-table.sh    (the gx_fuzz column; Debian's
//                                    guitarix-lv2 0.44.1 through lv2file 0.95)
namespace
{
    struct Row
    {
        double dbfs, frequency;
        double peerAliasToHarmonic, peerWorstAlias;
    };

    constexpr Row rows[] = {
        { -12, 997, -69.7, -77.0 }, { -12, 2500, -60.6, -68.5 }, { -12, 5000, -52.2, -54.5 }, { -12, 7000, -35.3, -37.4 },
        { -24, 997, -79.6, -83.7 }, { -24, 2500, -59.9, -63.6 }, { -24, 5000, -51.9, -55.0 }, { -24, 7000, -41.3, -42.5 },
    };

    constexpr double rate = 48000.0;

    struct Aliasing : RenderCliFixture::Folder
    {
        aliasmeasure::Figures render (const juce::String& plugin, const Row& row, const char* mode,
                                      const char* quality)
        {
            const auto bin = aliasmeasure::exactBin (row.frequency, rate);
            const auto sine = aliasmeasure::makeSine (bin, row.dbfs, rate);
            juce::AudioBuffer<float> input (1, (int) sine.size());
            std::memcpy (input.getWritePointer (0), sine.data(), sizeof (float) * sine.size());
            const auto in = writeWav ("sine.wav", input, rate, 32);
            const auto out = file ("out.wav");

            const auto run = RenderCliFixture::render ({ "--plugin", plugin, "--in", in.getFullPathName(), "--out",
                                                         out.getFullPathName(), "--quality", quality, "--set", "fuzz=1",
                                                         "--set", juce::String ("mode=") + mode, "--set", "autogain=off" });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            const auto audio = read (out);
            return aliasmeasure::measure (audio.samples.getReadPointer (0), audio.samples.getNumSamples(), bin, rate);
        }
    };
}

TEST_F (Aliasing, HighQualityAliasesNoMoreThanGxFuzzOnEveryRow)
{
#if KFUZZ_SANITIZE
    const juce::String plugins[] = { RenderCliFixture::vst3() };   // the slow build: one format
#else
    const juce::String plugins[] = { RenderCliFixture::vst3(), RenderCliFixture::lv2() };
#endif

    for (const auto& plugin : plugins)
        for (const auto& row : rows)
            for (const auto* mode : { "Germanium", "Silicon", "Tube" })
            {
                const auto figures = render (plugin, row, mode, "high");
                const auto where = juce::File (plugin).getFileExtension() + " " + mode + " at "
                                 + juce::String (row.frequency) + " Hz, " + juce::String (row.dbfs) + " dBFS";

                EXPECT_LE (figures.aliasToHarmonicDb, row.peerAliasToHarmonic) << where;
                EXPECT_LE (figures.worstAliasDb, row.peerWorstAlias) << where;
            }
}

// The standard quality is the one that aliases: it stays as it was, far
// above gx_fuzz for Germanium and Silicon (the fault the high quality
// answers), which also shows the measure sees the aliasing.
TEST_F (Aliasing, StandardQualityIsTheFourTimesOversampledSound)
{
    const auto& row = rows[0];
    const auto standard = render (RenderCliFixture::vst3(), row, "Germanium", "standard");
    EXPECT_GT (standard.aliasToHarmonicDb, row.peerAliasToHarmonic + 20.0);
    EXPECT_NEAR (standard.aliasToHarmonicDb, -36.8, 0.5);
    EXPECT_NEAR (standard.worstAliasDb, -45.9, 0.5);
}
