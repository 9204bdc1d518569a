#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

// Host rates below 8 kHz, where the K-weighting behind the auto gain (its
// shelf sits at 1.7 kHz) and the chain's filters are not defined: both
// formats pass the audio through as it came, so auto gain on is never louder
// than auto gain off, and --info says so.
namespace
{
    using RenderHostRates = Folder;
}

TEST_F (RenderHostRates, BelowEightKilohertzTheAudioPassesThroughWithAutoGainOnOrOff)
{
    for (const auto& bundle : { vst3(), lv2() })
    {
        const auto info = render ({ "--plugin", bundle, "--info" });
        EXPECT_TRUE (info.output.contains ("sample rates: 8000 to 768000 Hz; at any other rate the audio passes through unchanged"))
            << info.output;

        for (const double rate : { 1000.0, 2000.0, 3000.0, 4000.0, 7999.0, 8000.0 })
        {
            SCOPED_TRACE (juce::String (bundle == vst3() ? "VST3 at " : "LV2 at ") + juce::String (rate));
            const auto in = writeWav ("in.wav", 2, rate, 24, (int) rate);
            const auto original = read (in);

            for (const auto* autogain : { "on", "off" })
            {
                const auto out = file (juce::String ("out-") + autogain + ".wav");
                const auto run = render ({ "--plugin", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                           "--set", "fuzz=0.9", "--set", juce::String ("autogain=") + autogain });
                ASSERT_EQ (run.exitCode, 0) << run.output;
                const auto difference = maxDifference (read (out), original);

                if (rate < 8000.0)
                    EXPECT_EQ (difference, 0.0f) << "auto gain " << autogain;
                else
                    EXPECT_GT (difference, 0.01f) << "auto gain " << autogain << ": 8 kHz is processed";
            }
        }
    }
}
