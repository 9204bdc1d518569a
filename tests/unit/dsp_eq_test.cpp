/*
 * Checks the EQ against a real processor's parameters: values are set through the parameter
 * objects, picked up by prepare or by a poll, and then heard in samples pushed through both
 * channels. The fixture's step moves the glides once per sample and its run adds a poll every 64
 * samples, so settled behaviour and behaviour in mid-glide can both be measured. A value set
 * before prepare is in force at once, while one set afterwards glides in from the next poll. Most
 * tests compare the output with the input, with a settled run of the same EQ or with coefficients
 * designed directly by JUCE, and one drives the single biquad without the fixture.
 */
#include "tests/unit/ParameterEq.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // The input EQ of a real processor's parameter set, driven sample by
    // sample the way the block pipeline drives it.
    class EqFixture : public ::testing::Test
    {
    protected:
        void SetUp() override { eq.attach (processor.parameterState, ParameterIds::inputEqPrefix); }

        // Takes the value in the parameter's own units, such as dB or Hz, and converts it because
        // the host setter expects 0 to 1. A failed assertion leaves only this function, so the
        // calling test carries on. The EQ sees the value at its next prepare or poll.
        void set (const char* suffix, float value)
        {
            auto* parameter = processor.parameterState.getParameter (juce::String (ParameterIds::inputEqPrefix) + suffix);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Keeps the fixture's rate in step with the EQ's, as sine and gainAt derive their sample
        // positions and lengths from it.
        void prepare (double rate)
        {
            sampleRate = rate;
            eq.prepare (rate);
        }

        // One sample of both channels; the second channel gets a scaled copy
        // so that a channel mix-up would show.
        float step (float x)
        {
            // Once per sample, ahead of both channels: the glides are shared, so advancing per
            // channel would run them at double speed.
            eq.advance();
            const auto left = eq.processSample (0, x);
            const auto right = eq.processSample (1, 0.5f * x);
            EXPECT_FLOAT_EQ (0.5f * left, right) << "channels must share coefficients and keep their own state";
            return left;
        }

        // Processes a buffer in sub-blocks of 64, polling once per sub-block.
        std::vector<float> run (const std::vector<float>& input)
        {
            // Carries on from the EQ's present state without preparing it, so successive runs form
            // one continuous signal. The first poll comes before sample 0, so a value set just
            // before the call takes effect from the start.
            std::vector<float> out (input.size());

            for (size_t i = 0; i < input.size(); ++i)
            {
                if (i % 64 == 0)
                    eq.pollParameters();

                out[i] = step (input[i]);
            }

            return out;
        }

        // Uses the current sampleRate, so call it after prepare when the rate changes. Each call
        // starts at phase zero, which lets runs of equal length be compared sample by sample.
        std::vector<float> sine (double frequency, int numSamples, float amplitude = 0.5f) const
        {
            std::vector<float> s ((size_t) numSamples);

            for (int i = 0; i < numSamples; ++i)
                s[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

            return s;
        }

        // The fixed seed gives the same sequence on each call, so failures repeat and a shorter
        // buffer equals the start of a longer one.
        static std::vector<float> noise (int numSamples)
        {
            juce::Random random (1234);
            std::vector<float> s ((size_t) numSamples);

            for (auto& x : s)
                x = random.nextFloat() * 2.0f - 1.0f;

            return s;
        }

        // The largest jump between neighbouring samples, used as a measure of clicks. The start
        // index is raised to at least 1 because each sample is compared with the one before it;
        // fewer than two samples give 0.
        static float largestStep (const std::vector<float>& s, size_t from = 1)
        {
            auto largest = 0.0f;

            for (auto i = std::max<size_t> (from, 1); i < s.size(); ++i)
                largest = std::max (largest, std::abs (s[i] - s[i - 1]));

            return largest;
        }

        // Gain in dB of a settled EQ for a sine, from a fresh prepare.
        double gainAt (double frequency)
        {
            // Measures a quarter of a second and drops the first half as settling time: at 48 kHz
            // that is 12000 samples, of which the last 6000 count. The ratio is one of powers,
            // hence 10 rather than 20 times the logarithm.
            eq.prepare (sampleRate);
            const auto in = sine (frequency, (int) (sampleRate * 0.25));
            const auto out = run (in);
            double sumIn = 0.0, sumOut = 0.0;

            for (auto i = in.size() / 2; i < in.size(); ++i)
            {
                sumIn += (double) in[i] * in[i];
                sumOut += (double) out[i] * out[i];
            }

            return 10.0 * std::log10 (sumOut / sumIn);
        }

        // Declared before the EQ that is attached to its parameters, so it is built first and
        // destroyed last.
        RudoZedProcessor processor;
        ParameterEq eq;
        double sampleRate = 48000.0;
    };
}

// Sets only frequencies and Q and leaves the gains and level at their defaults, relying on the
// fresh fixture each test gets. The 32 kHz case also asks for a high shelf at 16 kHz, which is
// above the 14.4 kHz limit at that rate.
TEST_F (EqFixture, FlatSettingsGiveTheInputBackAtAnyFrequencyAndQ)
{
    struct Case { double rate; float lowFreq, midFreq, highFreq, q; };
    const Case cases[] {
        { 48000.0, 100.0f, 800.0f, 3000.0f, 0.8f },
        { 44100.0, 30.0f, 200.0f, 1000.0f, 4.0f },
        { 96000.0, 500.0f, 5000.0f, 16000.0f, 0.4f },
        { 32000.0, 250.0f, 2500.0f, 16000.0f, 1.79f },
    };

    const auto input = noise (4000);

    for (const auto& c : cases)
    {
        set (ParameterIds::lowFreq, c.lowFreq);
        set (ParameterIds::midFreq, c.midFreq);
        set (ParameterIds::highFreq, c.highFreq);
        set (ParameterIds::midQ, c.q);
        prepare (c.rate);
        const auto out = run (input);

        auto largestError = 0.0f;

        for (size_t i = 0; i < input.size(); ++i)
            largestError = std::max (largestError, std::abs (out[i] - input[i]));

        EXPECT_LT (largestError, 1.0e-5f) << "at " << c.rate << " Hz, Q " << c.q;
    }
}

TEST_F (EqFixture, OffGivesTheInputExactlyAndSwitchingOnGlidesToExactlyOne)
{
    set (ParameterIds::lowGain, 12.0f);
    set (ParameterIds::midGain, -9.0f);
    set (ParameterIds::level, 6.0f);
    set (ParameterIds::eqOn, 0.0f);
    prepare (48000.0);

    const auto input = noise (2000);
    const auto off = run (input);

    // Exact equality on purpose: with the switch off, even a rounding error from mixing in the
    // filters would count as a failure.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (off[i], input[i]) << "sample " << i;

    set (ParameterIds::eqOn, 1.0f);
    eq.pollParameters();

    std::vector<float> amounts;

    // 9600 samples are 200 ms at 48 kHz, comfortably longer than the fade, so the last amount can
    // be required to be exactly 1.
    for (int i = 0; i < 9600; ++i)
    {
        eq.advance();
        amounts.push_back (eq.getOnAmount());
    }

    for (size_t i = 1; i < amounts.size(); ++i)
        ASSERT_GE (amounts[i], amounts[i - 1]) << "the fade must rise steadily";

    // Two 6 ms stages: well under way after 30 ms, done after about 115 ms.
    EXPECT_GT (amounts[1440], 0.9f);
    // Index 480 is 10 ms and 4800 is 100 ms, so these two catch a fade that is too quick or that
    // jumps to its end early.
    EXPECT_LT (amounts[480], 0.9f);
    EXPECT_LT (amounts[4800], 1.0f);
    EXPECT_EQ (amounts.back(), 1.0f);

    // Off again: after the fade the input comes back bit for bit, even though
    // the filters keep running.
    set (ParameterIds::eqOn, 0.0f);
    // 12000 samples are 250 ms, enough for the fade to end. The run's first poll picks up the
    // switch.
    const auto fadedOut = run (noise (12000));
    (void) fadedOut;
    EXPECT_EQ (eq.getOnAmount(), 0.0f);
    const auto offAgain = run (input);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (offAgain[i], input[i]) << "sample " << i;
}

TEST_F (EqFixture, GainGlideRunsInDoubleFormAndHandsOverWithoutAStep)
{
    prepare (48000.0);
    const auto input = sine (800.0, 48000);

    // Reference: the same sine through the EQ settled at 0 dB and at +15 dB.
    const auto flat = run (input);
    set (ParameterIds::midGain, 15.0f);
    prepare (48000.0);
    const auto boosted = run (input);
    // The steepest step of either settled sine, plus one percent. A glide between the two gains
    // should not be steeper than its louder end, so more than this means a click. The first 4800
    // samples are skipped to leave out the filters' start.
    const auto allowedStep = std::max (largestStep (flat, 4800), largestStep (boosted, 4800)) * 1.01f;

    set (ParameterIds::midGain, 0.0f);
    prepare (48000.0);
    std::vector<float> out;
    out.reserve (input.size());
    auto rampSamples = 0;
    auto handoverAt = -1;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // 4800 is 75 times 64, so the poll just below picks up the new gain on this same sample.
        if (i == 4800)
            set (ParameterIds::midGain, 15.0f);

        if (i % 64 == 0)
            eq.pollParameters();

        // Read on both sides of step, because the handover happens inside it and shows only as a
        // change of the flag.
        const auto wasRamping = eq.getFilter (ThreeBandEq::mid, 0).rampMode;
        out.push_back (step (input[i]));
        const auto isRamping = eq.getFilter (ThreeBandEq::mid, 0).rampMode;

        if (isRamping)
            ++rampSamples;

        if (wasRamping && ! isRamping)
            handoverAt = (int) i;

        EXPECT_FALSE (eq.getFilter (ThreeBandEq::low, 0).rampMode) << "only the moving band pays for the glide";
    }

    EXPECT_GT (rampSamples, 2400) << "the glide runs in the double direct form";
    // Stops the test if no handover was seen: the initial -1, cast to size_t and raised by 1000,
    // would wrap round to 999 and start the comparison below before the glide.
    ASSERT_GT (handoverAt, 4800);
    EXPECT_FALSE (eq.getFilter (ThreeBandEq::mid, 1).rampMode);
    EXPECT_LE (largestStep (out, 4800), allowedStep);

    // After the handover the float form carries on exactly as the settled EQ.
    for (auto i = (size_t) handoverAt + 1000; i < out.size(); ++i)
        ASSERT_NEAR (out[i], boosted[i], 1.0e-4f) << "sample " << i;
}

// Runs three copies of one filter on the same input. One stays in double form as the reference,
// one is handed over halfway, and one switches with its history zeroed to prove that the
// comparison would notice a loss.
TEST (EqBiquad, HandoverContinuesTheDoubleFormWithinFloatRounding)
{
    // A 2 kHz peak at 48 kHz, +12 dB.
    const auto design = juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (48000.0, 2000.0, 1.5, 3.98);
    // The design's six values in JUCE's order, b0, b1, b2, a0, a1, a2, narrowed to float.
    std::array<float, 6> settled {};

    for (size_t i = 0; i < 6; ++i)
        settled[i] = (float) design[i];

    EqBiquad handedOver, staysDouble, cleared;

    for (auto* b : { &handedOver, &staysDouble, &cleared })
        b->setRamp (design);

    juce::Random random (99);
    auto largestDifference = 0.0, largestClearedDifference = 0.0;

    for (int i = 0; i < 2000; ++i)
    {
        if (i == 1000)
        {
            handedOver.setSettled (settled);
            handedOver.handOverToSettled();
            cleared.setSettled (settled);
            cleared.rampMode = false;
            cleared.s1 = cleared.s2 = 0.0f;
        }

        const auto x = random.nextFloat() - 0.5f;
        const auto reference = (double) staysDouble.processSample (x);
        const auto a = (double) handedOver.processSample (x);
        const auto b = (double) cleared.processSample (x);

        // Only the ten samples after the switch count: a lost history shows most there and then
        // decays, which would hide the difference.
        if (i >= 1000 && i < 1010)
        {
            largestDifference = std::max (largestDifference, std::abs (a - reference));
            largestClearedDifference = std::max (largestClearedDifference, std::abs (b - reference));
        }
    }

    EXPECT_LT (largestDifference, 1.0e-5);
    EXPECT_GT (largestClearedDifference, 1.0e-2) << "the check must be able to see a lost history";
}

TEST_F (EqFixture, ChangeDuringAGlideContinuesFromTheCurrentValue)
{
    prepare (48000.0);
    set (ParameterIds::midGain, 15.0f);
    const auto input = sine (800.0, 24000);
    std::vector<float> out;
    auto previous = 0.0;
    auto largestJumpDb = 0.0;
    auto valueAtReversal = 0.0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // 480 is not a multiple of 64, so the reversal is picked up at sample 512 and the gain
        // goes on rising until then.
        if (i == 480) // 10 ms into the glide, well before it has settled
        {
            valueAtReversal = eq.getGainSmoother (ThreeBandEq::mid).value();
            set (ParameterIds::midGain, -15.0f);
        }

        if (i % 64 == 0)
            eq.pollParameters();

        out.push_back (step (input[i]));
        const auto value = eq.getGainSmoother (ThreeBandEq::mid).value();

        if (i > 0)
            largestJumpDb = std::max (largestJumpDb, std::abs (value - previous));

        previous = value;
    }

    EXPECT_GT (valueAtReversal, 2.0);
    EXPECT_LT (valueAtReversal, 14.0);
    // Restarting the glide from either end would show as a jump of several dB in a single sample.
    EXPECT_LT (largestJumpDb, 0.1);
    EXPECT_DOUBLE_EQ (eq.getGainSmoother (ThreeBandEq::mid).value(), -15.0);
    // 15 dB is a factor of about 5.62, so the output may be no steeper than the sine at full
    // boost, with a small margin.
    EXPECT_LE (largestStep (out), largestStep (input) * 5.7f);
}

TEST_F (EqFixture, HighShelfIsCappedAtPointFourFiveOfTheRate)
{
    // At 32 kHz, 0.45 times the rate is 14400 Hz and lowers the requested 16 kHz; at 44.1 kHz it
    // is 19845 Hz, so the request stands.
    struct Case { double rate; float designedAt; };
    const Case cases[] { { 32000.0, 14400.0f }, { 44100.0, 16000.0f }, { 48000.0, 16000.0f } };

    set (ParameterIds::highFreq, 16000.0f);
    set (ParameterIds::highGain, 9.0f);

    for (const auto& c : cases)
    {
        prepare (c.rate);
        // 9 dB as a factor is 10 to the power 9/20, hence 0.45. The design is not normalised, so
        // the checks divide by its a0 at index 3.
        const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (c.rate, c.designedAt, 0.707f, std::pow (10.0f, 0.45f));
        const auto& filter = eq.getFilter (ThreeBandEq::high, 0);

        EXPECT_FLOAT_EQ (filter.b0, expected[0] / expected[3]) << c.rate;
        EXPECT_FLOAT_EQ (filter.a1, expected[4] / expected[3]) << c.rate;
        EXPECT_FLOAT_EQ (filter.a2, expected[5] / expected[3]) << c.rate;
    }

    EXPECT_FLOAT_EQ (ThreeBandEq::bandFrequencyLimit (32000.0), 14400.0f);
}

TEST_F (EqFixture, MidQSetsTheWidthOfThePeak)
{
    // The -3 dB bandwidth of a +15 dB peak at 1 kHz, from the peak design's
    // own response: 108 Hz at Q 4 (narrow), 1082 Hz at Q 0.4 (wide).
    struct Case { float q; double bandwidth; };
    const Case cases[] { { 4.0f, 107.9 }, { 0.4f, 1081.6 } };

    set (ParameterIds::midFreq, 1000.0f);
    set (ParameterIds::midGain, 15.0f);
    sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        set (ParameterIds::midQ, c.q);
        const auto peak = gainAt (1000.0);
        EXPECT_NEAR (peak, 15.0, 0.05);

        // Bisect on a log scale for the -3 dB point on either side.
        const auto edge = [&] (double inside, double outside)
        {
            // The gain at inside stays above the threshold and outside starts beyond the edge,
            // whichever of them is the higher frequency, so one lambda serves both sides. The
            // geometric mean halves the interval on a log scale: 1000 and 20000 Hz first try about
            // 4472 Hz. Eighteen halvings leave an error far below the 2 percent tolerance.
            for (int i = 0; i < 18; ++i)
            {
                const auto middle = std::sqrt (inside * outside);
                (gainAt (middle) > peak - 3.0 ? inside : outside) = middle;
            }

            return std::sqrt (inside * outside);
        };

        const auto bandwidth = edge (1000.0, 20000.0) - edge (1000.0, 50.0);
        EXPECT_NEAR (bandwidth, c.bandwidth, c.bandwidth * 0.02) << "Q " << c.q;
    }
}

TEST_F (EqFixture, AltersSignalOnlyWithAGainOrLevelAwayFromZero)
{
    set (ParameterIds::eqOn, 0.0f);
    set (ParameterIds::lowFreq, 300.0f);
    set (ParameterIds::midQ, 3.0f);
    prepare (48000.0);
    EXPECT_FALSE (eq.altersSignal()) << "frequencies, Q and the switch do not count";

    // The switch is still off here, so a level away from zero counts whether or not the EQ is
    // heard.
    set (ParameterIds::level, 0.1f);
    eq.pollParameters();
    EXPECT_TRUE (eq.altersSignal());

    set (ParameterIds::level, 0.0f);
    eq.pollParameters();
    EXPECT_TRUE (eq.altersSignal()) << "still gliding back";
    // 200 ms of silence lets the level glide reach zero; polling alone does not move it.
    run (std::vector<float> (9600, 0.0f));
    EXPECT_FALSE (eq.altersSignal());
}

TEST_F (EqFixture, OnOffSwitchCrossfadesWithoutAStep)
{
    set (ParameterIds::midGain, 15.0f);
    set (ParameterIds::lowGain, -12.0f);
    set (ParameterIds::level, 6.0f);
    prepare (48000.0);
    const auto input = sine (800.0, 24000);
    const auto on = run (input);

    set (ParameterIds::eqOn, 0.0f);
    prepare (48000.0);
    const auto off = run (input);
    const auto allowedStep = std::max (largestStep (on, 4800), largestStep (off, 4800)) * 1.01f;

    set (ParameterIds::eqOn, 1.0f);
    prepare (48000.0);
    std::vector<float> toggled;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The second change is picked up at sample 9024, about 88 ms after the first, while the
        // fade to off is still short of its end.
        if (i == 4800 || i == 9000)
            set (ParameterIds::eqOn, i == 4800 ? 0.0f : 1.0f); // off, then on again mid-fade

        if (i % 64 == 0)
            eq.pollParameters();

        toggled.push_back (step (input[i]));
    }

    EXPECT_LE (largestStep (toggled, 4800), allowedStep);
    EXPECT_EQ (eq.getOnAmount(), 1.0f);
    // Both runs had the same input, so their last samples line up. Filters that had stopped or
    // been cleared while off could leave a different ending.
    EXPECT_NEAR (toggled.back(), on.back(), 1.0e-4f) << "the filters kept running while off";
}

// A settled EQ with every band and the level at 0 dB lets the signal pass
// untouched: no more than 1e-7 from what its filters give, at any corner,
// and only once the states of an earlier move have died away.
TEST_F (EqFixture, FlatEqPassesTheSignalWithinATenMillionthOfRunningIt)
{
    struct Case { double rate; float lowFreq, midFreq, highFreq, q; };
    const Case cases[] {
        { 48000.0, 100.0f, 800.0f, 4000.0f, 0.71f },
        { 44100.0, 30.0f, 200.0f, 1000.0f, 4.0f },
        { 96000.0, 500.0f, 5000.0f, 16000.0f, 0.4f },
    };

    auto input = noise (6000);

    for (auto& x : input)
        x *= 0.5f;

    for (const auto& c : cases)
    {
        set (ParameterIds::lowFreq, c.lowFreq);
        set (ParameterIds::midFreq, c.midFreq);
        set (ParameterIds::highFreq, c.highFreq);
        set (ParameterIds::midQ, c.q);
        prepare (c.rate);
        EXPECT_TRUE (eq.passesUnchanged()) << "at " << c.rate << " Hz";

        // The filters run all the same, from the cleared states.
        const auto out = run (input);
        auto largestError = 0.0f;

        for (size_t i = 0; i < input.size(); ++i)
            largestError = std::max (largestError, std::abs (out[i] - input[i]));

        EXPECT_LE (largestError, 1.0e-7f) << "at " << c.rate << " Hz, Q " << c.q;
    }

    // A band moved and back: its states still hold the sound when the
    // glide ends, and the EQ runs its filters until they are below the bound.
    prepare (48000.0);
    // Set after prepare so that the band glides. The last case's 500 Hz corner is still in force,
    // so the 60 Hz tone lies well inside the boosted range and charges the shelf's states.
    set (ParameterIds::lowGain, 9.0f);
    const auto tone = sine (60.0, 24000);
    run (tone);
    set (ParameterIds::lowGain, 0.0f);
    eq.pollParameters();

    // Stops on the very sample where the glide settles. A whole run would go on past it and give
    // the states time to fade before the check below.
    for (size_t i = 0; i < tone.size() && ! eq.isSettled(); ++i)
        step (tone[i]);

    ASSERT_TRUE (eq.isSettled());
    EXPECT_FALSE (eq.passesUnchanged()) << "the low shelf still rings";

    // Quiet input rather than silence: at an amplitude of 0.01 the states shrink to a level that
    // no longer matters without ever being reset.
    run (sine (1000.0, 24000, 0.01f));
    EXPECT_TRUE (eq.passesUnchanged()) << "quiet playing lets the states die away";
}
