#include "tests/module/RenderCliFixture.h"

using namespace RenderCliFixture;

namespace
{
    using RenderAutomation = Folder;

    constexpr double rate = 48000.0;
    constexpr int block = 64;

    juce::AudioBuffer<float> steadyTone (int samples)
    {
        juce::AudioBuffer<float> audio (1, samples);

        for (int i = 0; i < samples; ++i)
            audio.setSample (0, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));

        return audio;
    }
}

// A fuzz-type change fades the wet signal out over 8 ms from the start of the
// block that holds the change's time, and the new type fades in over the next
// 8 ms. At 48 kHz the fade is 384 samples, six blocks of 64, so the fade ends
// on a block boundary and the switch comes at the same sample whether it
// waits for the end of the block or not.
TEST_F (RenderAutomation, FuzzTypeChangeFadesAtTheBlockThatHoldsItsTime)
{
    const auto in = writeWav ("in.wav", steadyTone (24000), rate, 32);
    const juce::StringArray common { "--plugin", vst3(), "--in", in.getFullPathName(), "--block", juce::String (block),
                                     "--no-compensate", "--set", "autogain=off", "--set", "fuzz=0.6" };

    auto steadyArgs = common, changedArgs = common;
    steadyArgs.addArray (juce::StringArray { "--out", file ("steady.wav").getFullPathName() });
    changedArgs.addArray (juce::StringArray { "--out", file ("changed.wav").getFullPathName(), "--at", "0.1013", "mode=Silicon" });
    ASSERT_EQ (render (steadyArgs).exitCode, 0);
    const auto run = render (changedArgs);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto steady = read (file ("steady.wav")), changed = read (file ("changed.wav"));
    ASSERT_EQ (changed.samples.getNumSamples(), 24000);

    // Expected timing, worked out here: 0.1013 s is sample 4862.4, rounded
    // 4862, in the block that starts at 75 * 64 = 4800.
    const int changeBlockStart = 4800;
    const int fadeSteps = (int) std::floor (rate * 0.008);   // 384
    ASSERT_EQ (fadeSteps % block, 0);
    const auto* a = steady.samples.getReadPointer (0);
    const auto* b = changed.samples.getReadPointer (0);
    float peak = 0.0f;

    for (int i = 0; i < 24000; ++i)
        peak = juce::jmax (peak, std::abs (a[i]));

    ASSERT_GT (peak, 0.05f);

    // Untouched before the block of the change.
    for (int i = 0; i < changeBlockStart; ++i)
        ASSERT_EQ (b[i], a[i]) << i;

    // Fade-out: the old type, scaled by a linear ramp whose first step is the
    // block's first sample and which reaches 0 after 384 steps.
    for (int k = 1; k <= fadeSteps; ++k)
    {
        const auto i = changeBlockStart + k - 1;
        const auto gain = 1.0f - (float) k / (float) fadeSteps;
        ASSERT_NEAR (b[i], a[i] * gain, 2.0e-5f + 1.0e-4f * std::abs (a[i])) << "fade-out step " << k;
    }

    // Fade-in of the new type over the next 384 samples: bounded by the ramp.
    const auto switchAt = changeBlockStart + fadeSteps;

    for (int k = 1; k <= fadeSteps; ++k)
        ASSERT_LE (std::abs (b[switchAt + k - 1]), (float) k / (float) fadeSteps * 2.0f * peak + 1.0e-5f)
            << "fade-in step " << k;

    // The new type is in place afterwards: the signal is back, and different.
    float after = 0.0f, difference = 0.0f;

    for (int i = switchAt + fadeSteps; i < switchAt + fadeSteps + 4800; ++i)
    {
        after = juce::jmax (after, std::abs (b[i]));
        difference = juce::jmax (difference, std::abs (b[i] - a[i]));
    }

    EXPECT_GT (after, 0.5f * peak);
    EXPECT_GT (difference, 0.01f);
}

TEST_F (RenderAutomation, ChangesLandInTheirOwnBlocksAndLaterOnesWin)
{
    // Volume steps at two times (two changes at the first); each lands at the
    // start of the block that holds its time, and the plug-in ramps volume
    // over 30 ms (1,440 samples) from there.
    const auto in = writeWav ("in.wav", steadyTone (12000), rate, 32);
    const juce::StringArray common { "--plugin", vst3(), "--in", in.getFullPathName(), "--block", "100",
                                     "--no-compensate", "--set", "autogain=off" };

    auto steadyArgs = common, changedArgs = common;
    steadyArgs.addArray (juce::StringArray { "--out", file ("steady.wav").getFullPathName() });
    changedArgs.addArray (juce::StringArray { "--out", file ("changed.wav").getFullPathName(),
                            "--at", "0.0507", "volume=-20", "--at", "0.0507", "volume=-12",
                            "--at", "0.1234", "volume=6", "--at", "0.2", "mix=0" });
    ASSERT_EQ (render (steadyArgs).exitCode, 0);
    ASSERT_EQ (render (changedArgs).exitCode, 0);

    const auto steady = read (file ("steady.wav")), changed = read (file ("changed.wav"));
    const auto* a = steady.samples.getReadPointer (0);
    const auto* b = changed.samples.getReadPointer (0);

    auto firstDifference = [&] (int from) {
        for (int i = from; i < 12000; ++i)
            if (b[i] != a[i])
                return i;
        return -1;
    };

    // 0.0507 s is sample 2433.6, rounded 2434, in the block from 2400.
    EXPECT_EQ (firstDifference (0), 2400);

    // Settled at -12 dB before the next change: the later of the two at one
    // time won. 0.1234 s is sample 5923, in the block from 5900.
    const auto minus12 = (float) juce::Decibels::decibelsToGain (-12.0);
    const auto plus6 = (float) juce::Decibels::decibelsToGain (6.0);

    for (int i = 2400 + 1440; i < 5900; ++i)
        ASSERT_NEAR (b[i], a[i] * minus12, 1.0e-4f) << i;

    for (int i = 5900 + 1440; i < 9600; ++i)
        ASSERT_NEAR (b[i], a[i] * plus6, 4.0e-4f) << i;

    // mix=0 at 0.2 s: from the block at 9600 the output heads for the dry
    // signal, which no longer follows the volume.
    float worst = 0.0f;

    for (int i = 9600 + 1440; i < 12000; ++i)
        worst = juce::jmax (worst, std::abs (b[i] - a[i] * plus6));

    EXPECT_GT (worst, 0.01f);
}
