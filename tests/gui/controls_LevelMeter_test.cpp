/*
 * Drives a LevelMeter through takePeaks with hand-picked linear peaks and reads back levels, hold,
 * clip light, channel count and drawn pixels. Time passes only through the tick given to each
 * call, so durations are counted in calls. The fixture shares one peak array and one meter within
 * a test, and feed refills both slots each time because takePeaks leaves them at zero. Drawing
 * tests set the levels first, then take a snapshot and probe single pixels.
 */
#include "controls/LevelMeter.h"
#include "tests/gui/controls_TestSupport.h"

namespace
{
    constexpr float tick = 1.0f / 30.0f;

    struct MeterFixture : ::testing::Test
    {
        MeterFixture() { meter.setSize (34, 316); }

        void feed (float left, float right, int channels = 2)
        {
            peaks[0] = left;
            peaks[1] = right;
            meter.takePeaks (peaks, channels, tick);
        }

        // Bar geometry of a 34 by 316 meter: 16 for the name, 16 for the
        // value, 7 for the clip light, 3 of gap.
        static float yOf (float db) { return 10.0f + 274.0f * (1.0f - LevelMeter::proportionOfDb (db)); }

        std::atomic<float> peaks[2] { { 0.0f }, { 0.0f } };
        LevelMeter meter { "IN" };
    };

    const float minus6 = 20.0f * std::log10 (0.5f);
}

TEST_F (MeterFixture, BarJumpsUpAndFallsBy0Point8DbPerTick)
{
    feed (0.5f, 0.0f);
    EXPECT_NEAR (meter.getLevelDb (0), minus6, 1e-4);
    EXPECT_FLOAT_EQ (meter.getLevelDb (1), -100.0f);

    // Silence lets the bar fall by a fixed step per call: after five it is at about -6.02 - 4.0 =
    // -10.02 dB.
    for (int i = 1; i <= 5; ++i)
    {
        feed (0.0f, 0.0f);
        EXPECT_NEAR (meter.getLevelDb (0), minus6 - 0.8f * (float) i, 1e-3) << i;
    }

    // A new, higher peak takes over at once.
    feed (1.0f, 0.0f);
    EXPECT_NEAR (meter.getLevelDb (0), 0.0f, 1e-6);
}

TEST_F (MeterFixture, HoldStaysForOneAndAHalfSecondsThenJumpsToTheLatestPeak)
{
    const auto minus20 = -20.0f;
    feed (0.5f, 0.5f);

    // 44 calls last about 1.467 s, still inside the hold, so the marker stays at the old peak
    // although the bar has long dropped to -20 dB.
    for (int i = 0; i < 44; ++i)
        feed (0.1f, 0.1f);

    EXPECT_NEAR (meter.getHoldDb (0), minus6, 1e-4);

    // Two calls, not one: the 45th lands right on 1.5 s, where rounding of the summed ticks could
    // go either way, and the 46th is clearly past it.
    feed (0.1f, 0.1f);
    feed (0.1f, 0.1f);
    EXPECT_NEAR (meter.getHoldDb (0), minus20, 1e-4);
    EXPECT_NEAR (meter.getHoldDb (1), minus20, 1e-4);

    // An equal peak renews the hold.
    feed (0.1f, 0.1f);
    EXPECT_NEAR (meter.getHoldDb (0), minus20, 1e-4);
}

TEST_F (MeterFixture, ClipLatchesAtExactlyFullScaleAndAClickClearsIt)
{
    feed (0.999f, 0.999f);
    EXPECT_FALSE (meter.isClipLit());

    feed (0.0f, 1.0f);
    EXPECT_TRUE (meter.isClipLit());

    // 100 calls are over 3 seconds, twice the hold time, so the light does not expire with the
    // hold.
    for (int i = 0; i < 100; ++i)
        feed (0.0f, 0.0f);

    EXPECT_TRUE (meter.isClipLit());

    // The point is far below the clip light at the top, so a click low on the meter clears it too.
    meter.mouseDown (ControlsTesting::mouseAt (meter, { 30.0f, 300.0f }));
    EXPECT_FALSE (meter.isClipLit());

    feed (1.5f, 0.0f);
    EXPECT_TRUE (meter.isClipLit());
}

TEST_F (MeterFixture, MonoStillEmptiesBothSlotsAndChannelCountIsClamped)
{
    // With one channel the right slot is still read and emptied, or a stale peak could show up
    // after a later switch to stereo.
    feed (0.5f, 0.25f, 1);
    EXPECT_EQ (meter.getNumChannels(), 1);
    EXPECT_FLOAT_EQ (peaks[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (peaks[1].load(), 0.0f);
    EXPECT_NEAR (meter.getLevelDb (1), 20.0f * std::log10 (0.25f), 1e-4);

    feed (0.0f, 0.0f, 0);
    EXPECT_EQ (meter.getNumChannels(), 1);
    feed (0.0f, 0.0f, 8);
    EXPECT_EQ (meter.getNumChannels(), 2);
}

TEST_F (MeterFixture, SilenceAndTinyPeaksReadTheFloor)
{
    // Zero and negative values have no logarithm, and 1e-9 would be -180 dB; all three read as
    // -100.
    for (auto v : { 0.0f, -0.5f, 1.0e-9f })
    {
        // A new meter per value, so that no falling level or hold from the previous one affects
        // the result.
        LevelMeter fresh ("OUT");
        peaks[0] = v;
        peaks[1] = 0.0f;
        fresh.takePeaks (peaks, 2, tick);
        EXPECT_FLOAT_EQ (fresh.getLevelDb (0), -100.0f) << v;
        EXPECT_FLOAT_EQ (fresh.getHoldDb (0), -100.0f) << v;
    }
}

TEST_F (MeterFixture, DrawsBandsClipLightAndTrackInTheirColours)
{
    const auto barX = 17.0f - 6.0f + 2.5f;  // the middle of the left bar
    const auto clipLight = juce::Point<float> (17.0f, 3.0f);

    feed (0.0f, 0.0f);
    auto image = ComponentSnapshot::writeSnapshots (meter, "meter_silent", paperColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, 0.0f, 0.0f), paperColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, clipLight.x, clipLight.y), tanColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-50.0f)), tanColour);

    feed (0.5f, 0.5f);
    image = ComponentSnapshot::writeSnapshots (meter, "meter_minus6", paperColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-30.0f)), accentColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-9.0f)), warmColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-3.0f)), tanColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, clipLight.x, clipLight.y), tanColour);

    feed (1.0f, 0.7f);
    image = ComponentSnapshot::writeSnapshots (meter, "meter_clipping", paperColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, clipLight.x, clipLight.y), hotColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-1.5f)), hotColour);
    // The scale runs past 0 dB, so a peak of exactly 0 dB leaves bare track above it.
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (3.0f)), tanColour);

    LevelMeter mono ("OUT");
    mono.setSize (34, 316);
    peaks[0] = 0.3f;
    peaks[1] = 0.0f;
    mono.takePeaks (peaks, 1, tick);
    image = ComponentSnapshot::writeSnapshots (mono, "meter_mono", paperColour);
    // One bar, centred: 5 wide from 14.5.
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, 17.0f, yOf (-30.0f)), accentColour);
    EXPECT_COLOUR (ComponentSnapshot::pixelAt (image, barX, yOf (-30.0f)), paperColour);
}

TEST_F (MeterFixture, ShortMeterShrinksTheBarsToNothingWithoutTrouble)
{
    feed (0.5f, 0.5f);

    // 42 is 16 + 16 + 7 + 3, which leaves a bar height of exactly 0; at 20 the same sum gives -22.
    for (auto height : { 42, 20, 5, 0 })
    {
        meter.setSize (34, height);
        const auto image = ComponentSnapshot::snapshotComponent (meter, 1.0f);
        EXPECT_EQ (image.getHeight(), height);
    }
}
