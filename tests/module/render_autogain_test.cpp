/*
 * Renders synthetic plucked strings through both plug-in bundles and measures the auto gain from
 * the outside, by comparing renders with each other. One test automates the switch in mid-render
 * and holds the result against renders with a constant setting; the other changes the level of the
 * playing and compares loudness over time. Each comparison depends on renders that share
 * everything but the one thing under test, so a setting added to one of them belongs in its
 * partner too.
 */
#include "tests/module/RenderCliFixture.h"
#include "tests/support/LoudnessMeasures.h"
#include "tests/support/PluckedCorpus.h"

using namespace RenderCliFixture;

// The auto gain through the built bundles, as a host drives it: the switch
// automated while the audio runs, and a player who turns down.
namespace
{
    using RenderAutoGain = Folder;
    using LoudnessMeasures::MakeupGainTrace;
    using LoudnessMeasures::MomentaryLoudness;

    constexpr double rate = PluckedCorpus::rate;

    struct Format
    {
        const char* name;
        juce::String bundle;
    };

    std::vector<Format> formats() { return { { "VST3", vst3() }, { "LV2", lv2() } }; }
}

TEST_F (RenderAutoGain, SwitchingOnOrOffGlidesAndEndsAsARenderWithTheNewSetting)
{
    // A ringing chord through Silicon at full fuzz, where the gain sits far
    // below 0 dB; the switch is automated at 1.5 s.
    juce::AudioBuffer<float> mono (1, (int) (2.2 * rate));
    // A new AudioBuffer holds undefined samples, so it is cleared before the notes go in. The
    // fixed seed below gives the same chord on every run.
    mono.clear();
    juce::Random random (5);

    for (const double midi : { 40.0, 47.0, 52.0, 56.0 })
        PluckedString::pluck (mono, rate, { 0.0, midi, 2.2, 0.15 }, random);

    const auto in = writeWav ("chord.wav", PluckedCorpus::withChannels (mono, 2), rate, 32);

    for (const auto& format : formats())
    {
        SCOPED_TRACE (format.name);

        // The extra arguments come after the common ones. The check inside is an EXPECT because
        // the lambda returns the samples.
        const auto renderTo = [&] (const juce::String& name, const juce::StringArray& more)
        {
            juce::StringArray args { "--plugin", format.bundle, "--in", in.getFullPathName(), "--out",
                                     file (name).getFullPathName(), "--block", "128", "--set", "mode=Silicon",
                                     "--set", "fuzz=1" };
            args.addArray (more);
            const auto run = render (args);
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return read (file (name)).samples;
        };

        // The first two renders keep one setting throughout and serve as references; the other two
        // start as one of them and change to the other at 1.5 s.
        const auto off = renderTo ("off.wav", { "--set", "autogain=off" });
        const auto on = renderTo ("on.wav", { "--set", "autogain=on" });
        const auto switchedOn = renderTo ("switched-on.wav", { "--set", "autogain=off", "--at", "1.5", "autogain=on" });
        const auto switchedOff = renderTo ("switched-off.wav", { "--set", "autogain=on", "--at", "1.5", "autogain=off" });

        // With a gain near 0 dB even an abrupt switch would make a small step, and the limit below
        // would prove nothing.
        ASSERT_LT (MakeupGainTrace (on, off).mean (1.0, 2.2), -12.0) << "the test needs a gain far below 0 dB";

        struct Case
        {
            const char* what;
            const juce::AudioBuffer<float>& switched;
            const juce::AudioBuffer<float>& settled;
        };

        for (const auto& c : { Case { "on", switchedOn, on }, Case { "off", switchedOff, off } })
        {
            SCOPED_TRACE (c.what);
            // Both directions are traced against the render without auto gain, so the trace shows
            // the gain itself, falling or rising. The window starts just before the switch, so a
            // jump at the switch itself is seen.
            EXPECT_LE (MakeupGainTrace (c.switched, off).largestStep (1.45, 1.8), 0.5);

            // The switch lands at the start of the block that holds 1.5 s.
            const auto settledFrom = (int) (1.5 * rate) / 128 * 128 + (int) (0.06 * rate);
            // settledFrom is the start of the switch's block plus 60 ms for the glide. At 48 kHz,
            // for example, sample 72000 lies in the block from 71936, and 2880 more give 74816.
            // From there the samples must be equal, not just close; counting them gives one
            // failure instead of thousands.
            int differing = 0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = settledFrom; i < c.switched.getNumSamples(); ++i)
                    differing += juce::exactlyEqual (c.switched.getSample (ch, i), c.settled.getSample (ch, i)) ? 0 : 1;

            EXPECT_EQ (differing, 0);
        }
    }
}

TEST_F (RenderAutoGain, APlayerWhoTurnsDownIsMatchedWithinTwoSeconds)
{
    // Plucked notes, 12 dB quieter from 3 s on, against the quieter playing
    // throughout: within 1 dB of momentary loudness from 5 s on.
    const auto playing = PluckedCorpus::make (PluckedCorpus::Playing::notes, 8.0);
    // Both files come from the same notes. From 3 s on they are identical, so any later difference
    // between the renders stems from what the plug-in remembers of the louder start.
    const auto changed = writeWav ("changed.wav", PluckedCorpus::levelChangedFrom (playing, 3.0, -12.0), rate, 32);
    const auto quieter = writeWav ("quieter.wav", PluckedCorpus::levelChangedFrom (playing, 0.0, -12.0), rate, 32);

    for (const auto& format : formats())
    {
        SCOPED_TRACE (format.name);

        const auto renderOf = [&] (const juce::File& input, const juce::String& name)
        {
            const auto run = render ({ "--plugin", format.bundle, "--in", input.getFullPathName(), "--out",
                                       file (name).getFullPathName(), "--set", "mode=Germanium", "--set", "fuzz=0.8" });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return read (file (name)).samples;
        };

        const MomentaryLoudness followed (renderOf (changed, "followed.wav"));
        const MomentaryLoudness throughout (renderOf (quieter, "throughout.wav"));

        EXPECT_LE (LoudnessMeasures::largestDifference (followed, throughout, 5.0, 8.0), 1.0);
        EXPECT_GT (LoudnessMeasures::largestDifference (followed, throughout, 3.0, 3.5), 3.0)
            << "right after the change the two differ, or the test shows nothing";
    }
}
