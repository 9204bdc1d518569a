/*
 * Pins the fuzz from its smallest part outward: the curves and the drive law against fixed
 * numbers, FuzzModel sample by sample against ReferenceFuzz, FuzzStage for its drive evaluations
 * and channel handling, and last the mode fade at the output of the whole pipeline. ReferenceFuzz
 * has two uses, since its static curves are also the formulas of the curve test. Three of the four
 * fade tests run two harnesses in lockstep on equal input; both must get the same blocks in the
 * same order, or their filter states drift apart and the comparison means nothing.
 */
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/fuzz/FuzzStage.h"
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

    // The silicon curve nears its limits by a power law, not exponentially, so it gets 1e6 where
    // the others get 50. Its term |v|^2.5 is then about 1e15, still far inside the float range.
    // The tube's upper limit of 2/3 is 1 / 1.5, from (1 - exp (-1.5 v)) / 1.5.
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

    // The ends of the law are its offset and its offset plus scale, as in 6 and 48 + 6 = 54 dB for
    // germanium.
    const Case cases[] = {
        { FuzzMode::Germanium, 6.0f, 54.0f },
        { FuzzMode::Silicon, 10.0f, 62.0f },
        { FuzzMode::Tube, 0.0f, 42.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (fuzzDriveDb (c.mode, 0.0f), c.atZeroDb) << nameOf (c.mode);
        EXPECT_FLOAT_EQ (fuzzDriveDb (c.mode, 1.0f), c.atOneDb) << nameOf (c.mode);
        // An absolute tolerance works at this end, where 10 dB is a gain of 3.162. At 62 dB the
        // gain is about 1259 and neighbouring floats lie about 1.2e-4 apart, more than the
        // tolerance.
        EXPECT_NEAR (fuzzDriveGain (c.mode, 0.0f), std::pow (10.0f, c.atZeroDb / 20.0f), 1.0e-5f) << nameOf (c.mode);
    }
}

namespace
{
    // The fuzz model written out again from its formulas, in double
    // precision and without sharing any code with the model under test.
    struct ReferenceFuzz
    {
        FuzzMode mode;
        // These are the values after endless silence: 0, except for dc and presence, which the
        // constructor sets where a mode rests elsewhere.
        double inputLow = 0, bias = 0, dc = 0, outputLow = 0, presence = 0, biasEnv = 0, levelEnv = 0;
        double inputLowA, biasA, dcA, outputLowA, presenceA, biasAttack, biasRelease, levelAttack, levelRelease;

        // Coefficient of a one-pole low-pass with its corner at f. For 15 Hz at 176400 Hz it is
        // exp (-0.000534), about 0.99947.
        static double corner (double f, double rate) { return std::exp (-2.0 * juce::MathConstants<double>::pi * f / rate); }
        // Coefficient that shrinks the distance to the target to 1/e after t seconds.
        static double time (double t, double rate) { return std::exp (-1.0 / (rate * t)); }
        // Moves s towards v and keeps the fraction a of the distance: from 0 towards 1 with a =
        // 0.75 gives 0.25. When s already equals v the difference is exactly 0 and s stays put,
        // which is what lets silence stay silent.
        static void pole (double& s, double v, double a) { s = v + (s - v) * a; }

        // Dividing by 0.6 inside and multiplying outside moves the negative limit to -0.6 but
        // leaves the slope at 0 at 1, so the halves join without a kink. The other two curves are
        // scaled in the same way.
        static double germanium (double v) { return v >= 0.0 ? std::tanh (v) : 0.6 * std::tanh (v / 0.6); }
        // The exponents multiply to 1 (2.5 * 0.4), so for large a the denominator grows like a and
        // the result tends to 1. At a = 1 it is 1 / 2^0.4, about 0.758.
        static double knee (double a) { return a / std::pow (1.0 + std::pow (std::abs (a), 2.5), 0.4); }
        static double silicon (double v) { return v >= 0.0 ? knee (v) : -0.85 * knee (-v / 0.85); }
        static double tube (double v) { return v >= 0.0 ? (1.0 - std::exp (-1.5 * v)) / 1.5 : 1.4 * std::tanh (v / 1.4); }

        ReferenceFuzz (FuzzMode m, double rate) : mode (m)
        {
            // Indexed by the mode's integer value, so the enum has to count germanium 0, silicon
            // 1, tube 2. The fade tests depend on the same numbers when they set the mode
            // parameter.
            const double inputHz[] = { 90.0, 220.0, 60.0 }, biasHz[] = { 40.0, 130.0, 30.0 },
                         outputHz[] = { 6000.0, 11000.0, 6500.0 };
            inputLowA = corner (inputHz[(int) m], rate);
            biasA = corner (biasHz[(int) m], rate);
            outputLowA = corner (outputHz[(int) m], rate);
            dcA = corner (15.0, rate);
            presenceA = corner (1800.0, rate);
            biasAttack = time (0.0005, rate);
            biasRelease = time (0.08, rate);
            levelAttack = time (0.02, rate);
            levelRelease = time (0.25, rate);

            // Starts the DC tracker at the output for zero input; from 0 it would let a decaying
            // thump through. For germanium that is tanh (1.8 * 0.1145) / tanh (1.8), about 0.2146.
            // The tube subtracts its own rest value in process, so its dc can stay 0.
            if (m == FuzzMode::Germanium)
                dc = std::tanh (1.8 * germanium (0.115)) / std::tanh (1.8);
            else if (m == FuzzMode::Silicon)
                dc = presence = silicon (0.07);
        }

        double process (double x, double driveDb)
        {
            // The drive is split evenly over two gain stages, hence the square root: 40 dB is a
            // gain of 100, and k = 10 is applied once to u and once to d.
            const auto k = std::sqrt (std::pow (10.0, driveDb / 20.0));
            // The low-pass state moves first and is then subtracted, which makes u a high-pass of
            // the input. The bias and dc steps below use the same order, and subtracting the old
            // state instead would give other samples.
            pole (inputLow, x, inputLowA);
            const auto u = x - inputLow;
            double y = 0.0;

            if (mode == FuzzMode::Germanium)
            {
                // The offset 0.23 makes the clipping lopsided; subtracting the curve's value there
                // brings p back to 0 for zero input.
                const auto p = germanium (u * k + 0.23) - std::tanh (0.23);
                pole (bias, p, biasA);
                const auto d = p - bias;
                // The fraction fades small signals out: it is 0.5 at |d| = 0.016 and about 0.91 at
                // 0.16. The constant also keeps the denominator above 0 when d is 0. What remains
                // for d = 0 is the offset 0.115, the value the constructor's rest point is built
                // on.
                const auto w = (std::abs (d) / (std::abs (d) + 0.016)) * d * k * 1.5 + 0.115;
                // Dividing by tanh (1.8) scales the upper limit back to 1.
                y = std::tanh (1.8 * germanium (w)) / std::tanh (1.8);
            }
            else if (mode == FuzzMode::Silicon)
            {
                const auto p = silicon (u * k + 0.14) - silicon (0.14);
                pole (bias, p, biasA);
                const auto d = p - bias;
                const auto h = silicon ((std::abs (d) / (std::abs (d) + 0.01)) * d * k * 1.5 + 0.07);
                pole (presence, h, presenceA);
                // Adds 0.6 of what lies above the presence low-pass. A steady h is unchanged,
                // while fast changes grow up to 1.6 times.
                y = h + 0.6 * (h - presence);
            }
            else
            {
                // Uses the envelope left by the previous sample, as the new one depends on v
                // itself. Positive peaks push the bias further down from -0.22, and it recovers
                // over the 80 ms release.
                const auto v = u * k - 0.22 - 0.54 * biasEnv;
                const auto q = std::max (v, 0.0);
                pole (biasEnv, q, q > biasEnv ? biasAttack : biasRelease);
                const auto p = tube (v) - tube (-0.22);
                pole (bias, p, biasA);
                const auto d = p - bias;
                // The level envelope, again one sample old, lowers the second gain: at levelEnv =
                // 1 the factor 1.2 becomes 1.2 / 1.6 = 0.75. Subtracting tube (-0.2) makes r
                // exactly 0 when d is 0.
                const auto r = tube (d * k * 1.2 / (1.0 + 0.6 * levelEnv) - 0.2) - tube (-0.2);
                const auto e = std::abs (r);
                pole (levelEnv, e, e > levelEnv ? levelAttack : levelRelease);
                y = 1.3 * r;
            }

            pole (dc, y, dcA);
            pole (outputLow, y - dc, outputLowA);
            return outputLow;
        }
    };
}

TEST (FuzzCurves, FollowTheirFormulasBetweenTheLimits)
{
    struct Case
    {
        const char* name;
        float (*curve) (float);
        double (*formula) (double);
    };

    const Case cases[] = {
        { "germanium", germaniumCurve, ReferenceFuzz::germanium },
        { "silicon", siliconCurve, ReferenceFuzz::silicon },
        { "tube", tubeCurve, ReferenceFuzz::tube },
    };

    // The points lie on both sides of 0 and run from the nearly straight part to deep saturation,
    // so a wrong exponent or scale shows even where the limits agree.
    for (const auto& c : cases)
        for (const auto v : { -3.0f, -0.9f, -0.3f, -0.05f, 0.02f, 0.23f, 0.7f, 1.6f, 4.0f })
            EXPECT_NEAR (c.curve (v), c.formula (v), 2.0e-6) << c.name << " at " << v;
}

TEST (FuzzCurves, DriveLawBetweenZeroAndOne)
{
    struct Case
    {
        FuzzMode mode;
        double scale, exponent, offset;
    };

    const Case cases[] = {
        { FuzzMode::Germanium, 48.0, 0.8, 6.0 },
        { FuzzMode::Silicon, 52.0, 0.8, 10.0 },
        { FuzzMode::Tube, 42.0, 0.9, 0.0 },
    };

    for (const auto& c : cases)
    {
        for (const auto fuzz : { 0.05f, 0.3f, 0.5f, 0.77f, 0.95f })
        {
            // The law is scale * fuzz^exponent + offset; germanium at 0.5 gives 48 * 0.574 + 6,
            // about 33.6 dB. Widening the float fuzz, rather than writing the decimal again, gives
            // both sides the same input.
            const auto decibels = c.scale * std::pow ((double) fuzz, c.exponent) + c.offset;
            EXPECT_NEAR (fuzzDriveDb (c.mode, fuzz), decibels, 1.0e-4) << nameOf (c.mode) << " at " << fuzz;
            // Compared as a ratio, because the gains run from near 1 to over 1000 and one absolute
            // tolerance would not suit both ends.
            EXPECT_NEAR (fuzzDriveGain (c.mode, fuzz) / std::pow (10.0, decibels / 20.0), 1.0, 1.0e-5)
                << nameOf (c.mode) << " at " << fuzz;
        }
    }
}

TEST (FuzzModel, OutputFollowsTheFormulasForAPlayedSignal)
{
    // A decaying chord through each model at three drives; the float model
    // stays within a small distance of the double-precision formulas.
    constexpr double rate = 176400.0;
    const auto input = makePluckedSignal (1, 26460, rate, 0.6f);   // 150 ms: one note and the next

    for (const auto mode : allModes)
    {
        for (const auto fuzz : { 0.0f, 0.4f, 1.0f })
        {
            FuzzModel model;
            model.prepare (mode, rate);
            ReferenceFuzz reference (mode, rate);
            const auto drive = fuzzDriveGain (mode, fuzz);
            // Taken back from the float gain instead of from the drive law, so that rounding in
            // the gain does not count as an error of the model.
            const auto driveDb = 20.0 * std::log10 ((double) drive);
            double largest = 0.0, worst = 0.0;

            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto x = input.getSample (0, i);
                const auto expected = reference.process (x, driveDb);
                worst = std::max (worst, std::abs (model.processSample (x, drive) - expected));
                largest = std::max (largest, std::abs (expected));
            }

            // Without this a model and a reference that both stayed near silence would pass the
            // next check.
            EXPECT_GT (largest, 0.05) << nameOf (mode) << " at fuzz " << fuzz;
            // Absolute up to a peak of 1, relative to the peak above it.
            EXPECT_LT (worst, 2.0e-4 * std::max (1.0, largest)) << nameOf (mode) << " at fuzz " << fuzz;
        }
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

            // Both states settle on the same curve value in silicon mode, and the presence boost
            // adds nothing at rest only if they are equal to the bit.
            if (c.mode == FuzzMode::Silicon)
            {
                EXPECT_EQ (model.presenceRest, model.dcRest);
            }

            // The drive multiplies a signal that is 0, so it must not matter, not even at 0. A
            // rest value one rounding step away from what the model computes for each sample could
            // leak out as a tiny nonzero output.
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
        // By the formulas silicon has the widest swing: h lies between -0.85 and 1, so with the
        // presence boost y stays between -1.96 and 2.11. Taking off the tracked dc, which lies in
        // the same range, leaves at most 4.07.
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

    // The ramp is settled, but the stage has no evaluation to reuse yet.
    EXPECT_EQ (runBlock(), 1);

    drive.setTargetValue (1.0f);
    EXPECT_EQ (runBlock(), blockLength);
    EXPECT_EQ (runBlock(), blockLength);
    // 5760 ramp steps are two whole blocks of 2048 and 1664 samples of the third; the rest of that
    // block reuses the final value.
    EXPECT_EQ (runBlock(), rampSteps - 2 * blockLength);
    EXPECT_EQ (drive.getCurrentValue(), 1.0f);

    // Settled, the last evaluation carries over from block to block; a
    // mode with another drive law evaluates it afresh.
    EXPECT_EQ (runBlock(), 0);
    EXPECT_EQ (runBlock(), 0);
    buffer.clear();
    stage.process (block, 2, drive, FuzzMode::Tube);
    EXPECT_EQ (stage.getDriveUpdatesInLastBlock(), 1);
}

TEST (FuzzStage, MonoLeavesTheSecondModelAtRest)
{
    FuzzStage stage;
    stage.resetFuzzModels (FuzzMode::Tube, 176400.0);
    // A copy, not a reference, so it keeps the state from before the block.
    const auto rest = stage.fuzzModels[1];

    ParameterRamp drive;
    snapRamp (drive, 176400.0, 0.03, 0.8f);
    // The second channel carries sound too, so a stage that ignored the channel count of 1 would
    // move the second model.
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
    // Shows that the block did reach a model; with no processing at all the checks above would
    // pass as well.
    EXPECT_NE (stage.fuzzModels[0].biasEnvelope, rest.biasEnvelope);
}

// The mode fade, watched through the output: with mix 1, volume 0 dB and the
// gate off the output is the toned wet signal times the fade.
class ModeFadeTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 100;
    // With blocks of 100 the fade ends inside a block, 84 samples into the fourth, so a switch
    // that waited for a block boundary would be caught.
    static constexpr int fadeSteps = 384;   // 8 ms

    // Not gtest's SetUp, so each test calls it for its own harnesses. The parameters go in before
    // prepare, which makes the chosen mode the starting state and not a request that fades.
    static void setUp (PipelineHarness& harness, FuzzMode mode)
    {
        harness.set (ParameterIds::mode, (float) mode);
        harness.set (ParameterIds::autogain, 0.0f);
        harness.prepare (rate, block);
    }

    // Copies one block, because process overwrites its buffer and the source is needed again. The
    // source must hold start + block samples.
    static juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& source, int start)
    {
        juce::AudioBuffer<float> part (source.getNumChannels(), block);

        for (int c = 0; c < source.getNumChannels(); ++c)
            part.copyFrom (c, 0, source, c, start, block);

        return part;
    }
};

TEST_F (ModeFadeTest, DipsOverEightMillisecondsAndSwitchesAtTheSampleTheFadeReachesZero)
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
    // running in the old mode until then, and the new one fades in from the
    // very next sample, inside the same host block.
    for (int n = 0; n < 4; ++n)
    {
        const auto start = (10 + n) * block;
        auto a = slice (input, start), b = slice (input, start);
        switching.process (a);
        reference.process (b);

        for (int i = 0; i < block; ++i)
        {
            // Counts from 1, as the first sample after the request is already one step down, at
            // 383/384. Step 384 falls on n = 3, i = 83.
            const auto step = n * block + i + 1;
            const auto fade = std::max (0.0f, 1.0f - (float) step / fadeSteps);

            for (int c = 0; c < 2; ++c)
            {
                if (step == fadeSteps)
                {
                    ASSERT_EQ (a.getSample (c, i), 0.0f) << "step " << step;
                }
                else if (step < fadeSteps)
                {
                    ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i) * fade, 1.0e-5f) << "step " << step;
                }
            }
        }

        if (n == 3)
        {
            // Covers samples 84 to 99 of the fourth block, the first 16 steps of the fade-in.
            EXPECT_GT (a.getMagnitude (fadeSteps - 3 * block, 4 * block - fadeSteps), 0.0f) << "the wet path is back";
        }
    }

    // Switched: the new model fades in and the output departs from the old one.
    auto a = slice (input, 14 * block), b = slice (input, 14 * block);
    switching.process (a);
    reference.process (b);
    // The last sample here is step 500, so the fade-in stands at 116/384. The old mode scaled by
    // that is what would come out had no switch happened.
    EXPECT_NE (a.getSample (0, block - 1), b.getSample (0, block - 1) * (float) (5 * block - fadeSteps) / fadeSteps);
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

    // The new model came in at the sample after the fade reached 0, so it
    // has faded in over the silence's last samples already.
    const auto input = makePluckedSignal (2, 8 * block, rate);
    // 400 silent samples less the 384 of the fade-out leave 16 steps of fade-in done. The gain
    // below thus starts at 17/384 and reaches 1 at i = 367.
    const auto alreadyIn = 4 * block - fadeSteps;
    auto a = switching.render (input, block);
    auto b = direct.render (input, block);

    for (int i = 0; i < 8 * block; ++i)
    {
        const auto fade = std::min (1.0f, (float) (i + 1 + alreadyIn) / fadeSteps);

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

    // Both harnesses carry state, so the calls must go through the input in order, one block at a
    // time.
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
    // Two blocks took the fade down 200 steps to 184/384. The way back spreads the missing 200/384
    // over 384 new steps, so the first sample has gained one 384th of it.
    EXPECT_NEAR (during.getSample (0, 0), duringReference.getSample (0, 0) * (184.0f + 200.0f / fadeSteps) / fadeSteps, 1.0e-5f);

    // The ramp back started at sample 300 and ends by 684, so comparing from block 8 on leaves it
    // well behind.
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
    // Set ahead of setUp so that prepare starts from this mix.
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

    // At sample 83 of the fourth block after the request the wet part is
    // gone: what is left is half the input, delayed by the latency. Right
    // after it the new type's wet part comes back on top.
    const auto atZero = fadeSteps - 3 * block - 1;
    // Block 13 is the fourth after the request. No tolerance is needed: the wet part is exactly 0
    // and halving a float of this size loses nothing.
    EXPECT_EQ (part.getSample (0, atZero), 0.5f * input.getSample (0, 13 * block + atZero - latency));
    EXPECT_NE (part.getSample (0, block - 1), 0.5f * input.getSample (0, 14 * block - 1 - latency));
}
