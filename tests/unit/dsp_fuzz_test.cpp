#include "dsp/FuzzModel.h"
#include "dsp/FuzzStage.h"
#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

namespace
{
    constexpr FuzzMode allModes[] = { FuzzMode::Germanium, FuzzMode::Silicon, FuzzMode::Tube };

    const char* nameOf (FuzzMode mode)
    {
        return mode == FuzzMode::Germanium ? "Germanium" : mode == FuzzMode::Silicon ? "Silicon" : "Tube";
    }
}

TEST (FuzzCurves, SaturateAtTheirLimits)
{
    struct Case
    {
        const char* name;
        float (*curve) (float);
        float input, limit;
    };

    const Case cases[] = {
        { "germanium +", germaniumCurve, 50.0f, 1.0f },
        { "germanium -", germaniumCurve, -50.0f, -0.6f },
        { "silicon +", siliconCurve, 1.0e6f, 1.0f },
        { "silicon -", siliconCurve, -1.0e6f, -0.85f },
        { "tube +", tubeCurve, 50.0f, 2.0f / 3.0f },
        { "tube -", tubeCurve, -50.0f, -1.4f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.curve (c.input), c.limit, 1.0e-4f) << c.name;
        EXPECT_EQ (c.curve (0.0f), 0.0f) << c.name;
    }
}

TEST (FuzzCurves, DriveLawRangesPerMode)
{
    struct Case
    {
        FuzzMode mode;
        float atZeroDb, atOneDb;
    };

    const Case cases[] = {
        { FuzzMode::Germanium, 6.0f, 54.0f },
        { FuzzMode::Silicon, 10.0f, 62.0f },
        { FuzzMode::Tube, 0.0f, 42.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (fuzzDriveDb (c.mode, 0.0f), c.atZeroDb) << nameOf (c.mode);
        EXPECT_FLOAT_EQ (fuzzDriveDb (c.mode, 1.0f), c.atOneDb) << nameOf (c.mode);
        EXPECT_NEAR (fuzzDriveGain (c.mode, 0.0f), std::pow (10.0f, c.atZeroDb / 20.0f), 1.0e-5f) << nameOf (c.mode);
    }
}

TEST (FuzzModel, RestsSoThatSilenceGivesExactlyZero)
{
    struct Case
    {
        FuzzMode mode;
        float dcRest;
    };

    const Case cases[] = {
        { FuzzMode::Germanium, 0.2146f },
        { FuzzMode::Silicon, 0.06996f },
        { FuzzMode::Tube, 0.0f },
    };

    for (const auto& c : cases)
    {
        for (const auto rate : { 22050.0, 176400.0, 768000.0 })
        {
            FuzzModel model;
            model.prepare (c.mode, rate);
            EXPECT_NEAR (model.dcRest, c.dcRest, 1.0e-4f) << nameOf (c.mode);

            if (c.mode == FuzzMode::Silicon)
            {
                EXPECT_EQ (model.presenceRest, model.dcRest);
            }

            for (const auto drive : { 0.0f, 1.0f, fuzzDriveGain (c.mode, 0.3f), fuzzDriveGain (c.mode, 1.0f) })
                for (int i = 0; i < 4000; ++i)
                    ASSERT_EQ (model.processSample (0.0f, drive), 0.0f) << nameOf (c.mode) << " at " << rate;
        }
    }
}

TEST (FuzzModel, StaysBoundedForLoudInput)
{
    for (const auto mode : allModes)
    {
        FuzzModel model;
        model.prepare (mode, 192000.0);
        const auto drive = fuzzDriveGain (mode, 1.0f);
        float largest = 0.0f;

        for (int i = 0; i < 192000; ++i)
        {
            const auto x = 60.0f * (float) std::sin (juce::MathConstants<double>::twoPi * 82.0 * i / 192000.0);
            const auto y = model.processSample (x, drive);
            ASSERT_TRUE (std::isfinite (y));
            largest = std::max (largest, std::abs (y));
        }

        EXPECT_GT (largest, 0.1f) << nameOf (mode);
        EXPECT_LT (largest, 6.0f) << nameOf (mode);
    }
}

TEST (FuzzStage, RecomputesTheDriveOnlyWhileTheRampMoves)
{
    constexpr double oversampledRate = 192000.0;
    constexpr int rampSteps = 5760;     // 30 ms at 4 x 48 kHz
    constexpr int blockLength = 2048;   // one 512-sample host block

    FuzzStage stage;
    stage.resetFuzzModels (FuzzMode::Silicon, oversampledRate);
    ParameterRamp drive;
    snapRamp (drive, oversampledRate, 0.03, 0.0f);

    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::dsp::AudioBlock<float> block (buffer);
    const auto runBlock = [&]
    {
        buffer.clear();
        stage.process (block, 2, drive, FuzzMode::Silicon);
        return stage.getDriveUpdatesInLastBlock();
    };

    EXPECT_EQ (runBlock(), 1);

    drive.setTargetValue (1.0f);
    EXPECT_EQ (runBlock(), blockLength);
    EXPECT_EQ (runBlock(), blockLength);
    EXPECT_EQ (runBlock(), rampSteps - 2 * blockLength);
    EXPECT_EQ (drive.getCurrentValue(), 1.0f);
    EXPECT_EQ (runBlock(), 1);
}

TEST (FuzzStage, MonoLeavesTheSecondModelAtRest)
{
    FuzzStage stage;
    stage.resetFuzzModels (FuzzMode::Tube, 176400.0);
    const auto rest = stage.fuzzModels[1];

    ParameterRamp drive;
    snapRamp (drive, 176400.0, 0.03, 0.8f);
    auto signal = makePluckedSignal (2, 4096, 176400.0, 0.8f);
    juce::dsp::AudioBlock<float> block (signal);
    stage.process (block, 1, drive, FuzzMode::Tube);

    const auto& second = stage.fuzzModels[1];
    EXPECT_EQ (second.inputLowState, rest.inputLowState);
    EXPECT_EQ (second.biasState, rest.biasState);
    EXPECT_EQ (second.dcOffset, rest.dcOffset);
    EXPECT_EQ (second.outputLowState, rest.outputLowState);
    EXPECT_EQ (second.biasEnvelope, rest.biasEnvelope);
    EXPECT_EQ (second.levelEnvelope, rest.levelEnvelope);
    EXPECT_NE (stage.fuzzModels[0].biasEnvelope, rest.biasEnvelope);
}

// The mode fade, watched through the output: with mix 1, volume 0 dB and the
// gate off the output is the toned wet signal times the fade.
class ModeFadeTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 100;
    static constexpr int fadeSteps = 384;   // 8 ms

    static void setUp (PipelineHarness& harness, FuzzMode mode)
    {
        harness.set (ParameterIds::mode, (float) mode);
        harness.set (ParameterIds::autogain, 0.0f);
        harness.prepare (rate, block);
    }

    static juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start)
    {
        juce::AudioBuffer<float> part (source.getNumChannels(), block);

        for (int c = 0; c < source.getNumChannels(); ++c)
            part.copyFrom (c, 0, source, c, start, block);

        return part;
    }
};

TEST_F (ModeFadeTest, DipsOverEightMillisecondsAndSwitchesAtTheFirstSubBlockAtZero)
{
    PipelineHarness switching, reference;
    setUp (switching, FuzzMode::Germanium);
    setUp (reference, FuzzMode::Germanium);
    const auto input = makePluckedSignal (2, 48000, rate);

    for (int start = 0; start < 10 * block; start += block)
    {
        auto a = slice (input, start), b = slice (input, start);
        switching.process (a);
        reference.process (b);
    }

    switching.set (ParameterIds::mode, 1.0f);

    // The fade reaches 0 at sample 83 of the fourth block; the models keep
    // running in the old mode until then.
    for (int n = 0; n < 4; ++n)
    {
        const auto start = (10 + n) * block;
        auto a = slice (input, start), b = slice (input, start);
        switching.process (a);
        reference.process (b);

        for (int i = 0; i < block; ++i)
        {
            const auto step = n * block + i + 1;
            const auto fade = std::max (0.0f, 1.0f - (float) step / fadeSteps);

            for (int c = 0; c < 2; ++c)
            {
                if (step >= fadeSteps)
                    ASSERT_EQ (a.getSample (c, i), 0.0f) << "step " << step;
                else
                    ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i) * fade, 1.0e-5f) << "step " << step;
            }
        }
    }

    // Switched: the new model fades in and the output departs from the old one.
    auto a = slice (input, 14 * block), b = slice (input, 14 * block);
    switching.process (a);
    reference.process (b);
    EXPECT_NE (a.getSample (0, block - 1), b.getSample (0, block - 1) * (float) block / fadeSteps);
}

TEST_F (ModeFadeTest, NewModeFadesInFromItsRestPoint)
{
    // Under silence a switched processor and one prepared in the new mode are
    // in the same state; after that only the fade-in tells them apart.
    PipelineHarness switching, direct;
    setUp (switching, FuzzMode::Germanium);
    setUp (direct, FuzzMode::Silicon);

    switching.set (ParameterIds::mode, 1.0f);
    juce::AudioBuffer<float> silence (2, block);

    for (int n = 0; n < 4; ++n)
    {
        silence.clear();
        switching.process (silence);
        ASSERT_EQ (silence.getMagnitude (0, block), 0.0f);
        silence.clear();
        direct.process (silence);
    }

    const auto input = makePluckedSignal (2, 8 * block, rate);
    auto a = switching.render (input, block);
    auto b = direct.render (input, block);

    for (int i = 0; i < 8 * block; ++i)
    {
        const auto fade = std::min (1.0f, (float) (i + 1) / fadeSteps);

        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i) * fade, 1.0e-5f) << i;
    }
}

TEST_F (ModeFadeTest, WithdrawnRequestRampsBackWithoutASwitch)
{
    PipelineHarness switching, reference;
    setUp (switching, FuzzMode::Germanium);
    setUp (reference, FuzzMode::Germanium);
    const auto input = makePluckedSignal (2, 20 * block, rate);

    auto render = [&] (int start)
    {
        auto a = slice (input, start), b = slice (input, start);
        switching.process (a);
        reference.process (b);
        return std::make_pair (a, b);
    };

    render (0);
    switching.set (ParameterIds::mode, 1.0f);
    render (block);
    render (2 * block);
    switching.set (ParameterIds::mode, 0.0f);

    // Back up from about 0.48 over a full 8 ms ramp, then bit for bit the same.
    const auto [during, duringReference] = render (3 * block);
    EXPECT_NEAR (during.getSample (0, 0), duringReference.getSample (0, 0) * (184.0f + 200.0f / fadeSteps) / fadeSteps, 1.0e-5f);

    for (int start = 4 * block; start < 8 * block; start += block)
        render (start);

    for (int start = 8 * block; start < 20 * block; start += block)
    {
        const auto [a, b] = render (start);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
    }
}

TEST_F (ModeFadeTest, MixedDryStaysContinuousThroughTheDip)
{
    PipelineHarness harness;
    harness.set (ParameterIds::mix, 0.5f);
    setUp (harness, FuzzMode::Germanium);
    const auto latency = harness.processor.getLatencySamples();
    const auto input = makePluckedSignal (2, 14 * block, rate);
    juce::AudioBuffer<float> part;

    for (int n = 0; n < 14; ++n)
    {
        if (n == 10)
            harness.set (ParameterIds::mode, 2.0f);

        part = slice (input, n * block);
        harness.process (part);
    }

    // From sample 83 of the fourth block after the request the wet part is
    // gone: what is left is half the input, delayed by the latency.
    for (int i = 83; i < block; ++i)
        EXPECT_EQ (part.getSample (0, i), 0.5f * input.getSample (0, 13 * block + i - latency)) << i;
}
