/*
 * Checks that the makeup gain brings a fuzzed signal to the loudness of the dry one, and how it
 * moves when a setting changes. FuzzChain makes a steady note, runs it through fuzz and tone
 * control, and hands the input, the wet signal and the tone weights to the estimator. Two
 * LoudnessMeters listen, one to the dry note and one to the wet signal with the gain applied. The
 * tests that use the chain let it settle first, then change its public fields or start the meters
 * and run on. The others check the weighting filter, the probe rate and the starting gain without
 * it.
 */
#include "tests/support/PerSampleAutoGainEstimator.h"
#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/fuzz/FuzzModel.h"
#include "tests/support/JuceReferenceOversampler.h"
#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/tone/ToneControl.h"
#include "dsp/output/OutputStage.h"
#include "tests/unit/PublishedKWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr double testRate = 48000.0;

    // Mean square of a K-weighted signal over a stretch of samples.
    class LoudnessMeter
    {
    public:
        // The filter runs on each sample, also before start, so its state has settled on the
        // signal when the sum begins. Otherwise its own onset would be part of the reading.
        void add (float x) noexcept
        {
            const auto k = weighting.process (x);

            if (measuring)
            {
                sum += k * k;
                ++count;
            }
        }

        // Clears the sum but leaves the filter as it is, so one chain can be measured over several
        // windows in a row.
        void start() noexcept
        {
            measuring = true;
            sum = 0.0;
            count = 0;
        }

        // Needs at least one sample after start, since 0 / 0 gives no usable number. No loudness
        // offset is added, as it would cancel in the difference of two meters.
        double decibels() const noexcept { return 10.0 * std::log10 (sum / (double) count); }

    private:
        PublishedKWeighting weighting;
        double sum = 0.0;
        long count = 0;
        bool measuring = false;
    };

    // A steady, guitar-like note: a 110 Hz tone with falling harmonics.
    float steadyNote (long i, float level = 1.0f)
    {
        // The time comes from the absolute sample index, so the note has no jump between blocks.
        // At level 1 its mean square is (0.04 + 0.01 + 0.0049 + 0.0025) / 2 = 0.0287, about -15.4
        // dB.
        const auto t = (double) i / testRate;
        const auto w = juce::MathConstants<double>::twoPi * 110.0 * t;
        return level * (float) (0.2 * std::sin (w) + 0.1 * std::sin (2.0 * w) + 0.07 * std::sin (3.0 * w) + 0.05 * std::sin (4.0 * w));
    }

    // Mono fuzz at four times the rate, the tone control and the estimator,
    // wired as the block pipeline wires them. The input EQ is stood in for by
    // a plain level change with an on/off fade, enough for the live probes.
    class FuzzChain
    {
    public:
        FuzzChain (FuzzMode modeToUse, float fuzzToUse, float toneToUse)
            : mode (modeToUse), fuzz (fuzzToUse), tone (toneToUse)
        {
            oversampler = makeJuceFuzzOversampler (1, blockSize);
            // The model works between the up- and downsampling and so at 192 kHz, while the tone
            // control and the estimator work at 48 kHz.
            model.prepare (mode, 4.0 * testRate);
            toneControl.prepare (testRate);
            estimator.prepare (testRate);
        }

        // Runs numSamples of the steady note through the chain, keeping the
        // two loudness meters up to date.
        void run (long numSamples)
        {
            while (numSamples > 0)
            {
                const auto n = (int) std::min<long> (numSamples, blockSize);
                processBlock (n);
                numSamples -= n;
            }
        }

        // Runs up to and including the next statistics update.
        void runToNextUpdate() { processBlock (estimator.samplesUntilUpdate()); }

        void setMode (FuzzMode newMode)
        {
            mode = newMode;
            model.prepare (mode, 4.0 * testRate);
        }

        void startMeasuring()
        {
            dryMeter.start();
            wetMeter.start();
        }

        // Positive when the wet signal is louder. Both meters are started and fed together, so
        // they cover the same samples.
        double loudnessError() const { return wetMeter.decibels() - dryMeter.decibels(); }

        FuzzMode mode;
        float fuzz, tone;
        float wetScale = 1.0f;
        float inputLevel = 1.0f;
        bool autoGainOn = true;
        // eqFade is the share of the level change that is mixed in, and eqFadeStep is added to it
        // at each sample: -1/5000 takes it from 1 to 0 in 5000 samples, about 104 ms.
        float eqGain = 1.0f, eqFade = 1.0f, eqFadeStep = 0.0f;
        // Only passed on to the estimator; the audio follows eqGain and eqFade whatever it says.
        // That allows the same level change with and without the live probes.
        bool eqActive = false;
        float lastMakeup = 1.0f;
        float switchFade = 1.0f;
        double largestStepDb = 0.0;   // between neighbouring samples of the faded makeup gain
        PerSampleAutoGainEstimator estimator;

    private:
        // The arrays in processBlock hold this many samples, so n must not exceed it. run cuts its
        // length to fit, and runToNextUpdate relies on the next update being no further away.
        static constexpr int blockSize = 32;
        // 48000 * 0.05 gives 2400 samples for the whole way between on and off.
        static constexpr float fadeStep = (float) (1.0 / (testRate * 0.05));

        void processBlock (int n)
        {
            float input[blockSize], fuzzInput[blockSize], fades[blockSize];

            for (int i = 0; i < n; ++i)
            {
                input[i] = steadyNote (position + i, inputLevel);
                eqFade = std::clamp (eqFade + eqFadeStep, 0.0f, 1.0f);
                fades[i] = eqFade;
                // With eqGain 2 and eqFade 0.5 the fuzz input is 1.5 times the note. At eqGain 1
                // the bracket is zero, and the fade changes nothing.
                fuzzInput[i] = input[i] + (input[i] * eqGain - input[i]) * eqFade;
            }

            float wet[blockSize];
            std::copy (fuzzInput, fuzzInput + n, wet);
            float* channels[] { wet };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            auto up = oversampler->processSamplesUp (block);
            const auto drive = fuzzDriveGain (mode, fuzz);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                up.setSample (0, (int) i, model.processSample (up.getSample (0, (int) i), drive));

            oversampler->processSamplesDown (block);
            // Set ahead of the loop, which takes both the filtered samples and the two weights
            // from the tone control.
            toneControl.setTone (tone);

            for (int i = 0; i < n; ++i)
            {
                // The estimator gets this value before the makeup gain, so the gain does not feed
                // back into what it measures. wetScale acts ahead of it and therefore looks like a
                // louder fuzz.
                const auto toned = toneControl.processSample (0, wet[i]) * wetScale;
                estimator.addInputAnalysis (input[i], input[i] * eqGain, fades[i], eqActive);
                // The switch fades the makeup gain in and out over 50 ms, as
                // the output stage does.
                const auto makeup = estimator.processSample (&input[i], &toned, fuzzInput[i], 1, (int) mode, fuzz,
                                                             toneControl.toneLowWeight, toneControl.toneHighWeight);
                switchFade = std::clamp (switchFade + (autoGainOn ? fadeStep : -fadeStep), 0.0f, 1.0f);
                const auto faded = OutputStage::fadedMakeup (makeup, switchFade);
                // lastMakeup starts at 1, so the very first sample counts the jump to the
                // estimator's starting gain. A test that looks at the steps has to clear the
                // maximum after settling.
                largestStepDb = std::max (largestStepDb, std::abs (20.0 * std::log10 ((double) faded / (double) lastMakeup)));
                lastMakeup = faded;
                dryMeter.add (input[i]);
                wetMeter.add (toned * lastMakeup);
            }

            position += n;
        }

        std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
        FuzzModel model;
        ToneControl toneControl;
        LoudnessMeter dryMeter, wetMeter;
        long position = 0;
    };

    long seconds (double s) { return (long) (s * testRate); }
}

TEST (KWeighting, ReferenceMatchesThePublishedLevelOfAFullScaleTone)
{
    // A 0 dBFS sine at 997 Hz in one channel reads -3.01 LKFS.
    PublishedKWeighting reference;
    // A full-scale sine has a mean square of 0.5, or -3.01 dB. Reading -3.01 thus means that the
    // weighting lifts this tone by about 0.69 dB, which the constant -0.691 takes off again.
    KWeightingFilter estimatorFilter;
    estimatorFilter.prepare (testRate);
    double sumReference = 0.0, sumEstimator = 0.0;
    const auto n = seconds (2.0);

    for (long i = 0; i < n; ++i)
    {
        const auto x = std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) i / testRate);
        const auto r = reference.process (x);
        const auto e = estimatorFilter.processSample (x);

        // Only the second half counts: the filters have settled by then, and its 48000 samples
        // hold exactly 997 periods, so no broken period shifts the mean.
        if (i >= n / 2)
        {
            sumReference += r * r;
            sumEstimator += e * e;
        }
    }

    EXPECT_NEAR (-0.691 + 10.0 * std::log10 (sumReference / (double) (n / 2)), -3.01, 0.01);
    EXPECT_NEAR (10.0 * std::log10 (sumEstimator / sumReference), 0.0, 0.001);
}

TEST (KWeighting, DesignReproducesThePublishedCoefficientsAt48k)
{
    KWeightingFilter filter;
    filter.prepare (48000.0);
    const auto& shelf = filter.getShelf();
    const auto& highPass = filter.getHighPass();

    // Both the b and the a side of the shelf, with its leading 1, add up to about 0.0418, so it
    // passes 0 Hz at a gain of 1. The high pass adds up to 1 - 2 + 1 = 0 and blocks it.
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1.0e-9);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1.0e-9);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1.0e-9);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1.0e-9);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1.0e-9);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1.0e-9);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1.0e-9);
}

TEST (AutoGainEstimator, ProbeRateStaysNear22kHz)
{
    struct Case { double rate; int decimation; double probeRate; };
    // In each row the decimation is the largest that keeps the probes at 22050 Hz or above: 192000
    // / 8 is 24000, while 192000 / 9 would be 21333.
    const Case cases[] {
        { 32000.0, 1, 32000.0 }, { 44100.0, 2, 22050.0 }, { 48000.0, 2, 24000.0 },
        { 96000.0, 4, 24000.0 }, { 192000.0, 8, 24000.0 },
    };

    for (const auto& c : cases)
    {
        PerSampleAutoGainEstimator estimator;
        estimator.prepare (c.rate);
        EXPECT_EQ (estimator.getDecimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (estimator.getProbeRate(), c.probeRate) << c.rate;
    }
}

TEST (AutoGainEstimator, SilenceAfterPrepareKeepsMinusTwelveDecibels)
{
    PerSampleAutoGainEstimator estimator;
    estimator.prepare (testRate);
    const float zeros[2] {};
    float first = 0.0f, last = 0.0f;

    for (long i = 0; i < seconds (2.0); ++i)
    {
        last = estimator.processSample (zeros, zeros, 0.0f, 2, 1, 0.5f, 0.6f, 1.8f);

        if (i == 0)
            first = last;
    }

    // The first gain is 0.25, or -12.04 dB, and the last is 0.2512, or -12 dB. The tolerances are
    // narrow enough to tell the two apart, so the output has to move even though the estimate in
    // dB stays put.
    EXPECT_NEAR (first, 0.25f, 1.0e-4f);
    EXPECT_NEAR (last, std::pow (10.0f, -0.6f), 1.0e-6f);
    EXPECT_DOUBLE_EQ (estimator.getGainDb(), -12.0);
    EXPECT_FALSE (estimator.isCalibrated());
}

TEST (AutoGainEstimator, SwitchedOffTheGainGlidesToExactlyOneOverTheFade)
{
    // The estimate keeps running; the switch's 50 ms fade takes the gain to
    // 1 in dB steps, no larger than 0.5 dB from one sample to the next.
    FuzzChain chain (FuzzMode::Germanium, 0.8f, 0.5f);
    chain.run (seconds (1.5));
    const auto before = chain.lastMakeup;
    ASSERT_GT (std::abs (before - 1.0f), 0.3f) << "the test needs an estimate away from 0 dB";

    chain.largestStepDb = 0.0;
    chain.autoGainOn = false;
    chain.run (seconds (0.025));
    // 1200 of the 2400 fade steps are done. A gain of 0.25 would stand at 0.5 here; a fade in
    // linear steps would give 0.625, almost 2 dB too much.
    EXPECT_NEAR (20.0 * std::log10 (chain.lastMakeup), 0.5 * 20.0 * std::log10 (before), 1.0) << "halfway in dB";
    chain.run (seconds (0.026));
    // 2400 steps are over, the clamp holds the fade at 0, and the gain must be 1 to the bit, not
    // just close to it.
    EXPECT_EQ (chain.lastMakeup, 1.0f);
    EXPECT_LE (chain.largestStepDb, 0.5);
}

TEST (AutoGainEstimator, WetLoudnessConvergesToTheDryLoudness)
{
    const float fuzzValues[] { 0.1f, 0.5f, 1.0f };
    const float toneValues[] { 0.0f, 0.5f, 1.0f };

    for (auto mode : { FuzzMode::Germanium, FuzzMode::Silicon, FuzzMode::Tube })
    {
        for (auto fuzz : fuzzValues)
        {
            for (auto tone : toneValues)
            {
                FuzzChain chain (mode, fuzz, tone);
                chain.run (seconds (1.5));
                chain.startMeasuring();
                chain.run (seconds (0.5));

                ASSERT_LT (chain.estimator.getGainDb(), 36.0);
                // An error within the 0.35 dB dead zone may be left standing, so the bound has to
                // be a little wider than that.
                EXPECT_LE (std::abs (chain.loudnessError()), 0.4)
                    << "mode " << (int) mode << ", fuzz " << fuzz << ", tone " << tone;
            }
        }
    }
}

TEST (AutoGainEstimator, FuzzStepMovesTheGainByThePredictedRatioAtTheNextUpdate)
{
    FuzzChain chain (FuzzMode::Silicon, 0.3f, 0.5f);
    chain.run (seconds (2.0));
    // Stops right at an update, so the new fuzz value set below holds for the whole stretch up to
    // the next one.
    chain.runToNextUpdate();
    ASSERT_FALSE (chain.estimator.isFastFollowing());

    const auto before = chain.estimator.getGainDb();
    const auto& e = chain.estimator;
    // These have to match the weights of the chain's tone control at 0.5, as the check below
    // allows only 1.0e-9 dB. They come to about 0.61 and 1.77.
    const auto toneLow = 0.75f * std::cos (1.5707964f * std::pow (0.5f, 1.32f));
    const auto toneHigh = 3.0f * std::sin (1.5707964f * std::pow (0.5f, 1.32f));
    // Taken before the chain runs on, so that it rests on the same estimator state as the gain in
    // before.
    const auto ratio = e.predictEnergy (1, 0.7f, toneLow, toneHigh, true) / e.predictEnergy (1, 0.3f, toneLow, toneHigh, true);
    ASSERT_GT (std::abs (10.0 * std::log10 (ratio)), 1.0) << "the step must matter";

    chain.fuzz = 0.7f;
    chain.runToNextUpdate();
    // More predicted energy means less gain: a ratio of 2 lowers it by 3.01 dB. The tight bound
    // also shows that no other correction joins in at this update.
    EXPECT_NEAR (chain.estimator.getGainDb(), before - 10.0 * std::log10 (ratio), 1.0e-9);

    // And no pumping afterwards: the level stays matched from the start.
    for (int window = 0; window < 10; ++window)
    {
        chain.startMeasuring();
        chain.run (seconds (0.2));
        EXPECT_LE (std::abs (chain.loudnessError()), 1.0) << "window " << window;
    }
}

TEST (AutoGainEstimator, ErrorInsideTheDeadZoneIsNeverCorrectedAfterTheFastPeriod)
{
    FuzzChain chain (FuzzMode::Tube, 0.5f, 0.3f);
    chain.run (seconds (2.0));
    ASSERT_FALSE (chain.estimator.isFastFollowing());

    // 0.25 dB louder wet signal: inside the 0.35 dB dead zone.
    chain.wetScale = std::pow (10.0f, 0.25f / 20.0f);
    // The gain is read before the chain has run with the louder wet signal, and after four seconds
    // it must still be the same number.
    const auto held = chain.estimator.getGainDb();
    chain.run (seconds (4.0));
    EXPECT_DOUBLE_EQ (chain.estimator.getGainDb(), held);

    // 1.5 dB is outside: corrected back to the edge of the dead zone.
    chain.wetScale = std::pow (10.0f, 1.5f / 20.0f);
    // wetScale is set anew, not multiplied, so the 1.5 dB count from the level at which held was
    // taken. The gain falls by only 1.15 dB, because correction stops once the error is back at
    // 0.35 dB.
    chain.run (seconds (4.0));
    EXPECT_NEAR (chain.estimator.getGainDb(), held - (1.5 - 0.35), 0.15);
}

TEST (AutoGainEstimator, InputEqSwitchIsCompensatedAtOnceByTheLiveProbes)
{
    // The input EQ lifts the fuzz input by 6 dB, of which a lightly driven
    // Tube keeps about 3 dB; switching it off (over the EQ's own 100-odd ms
    // fade) must leave the output as loud as the dry at once.
    for (const bool liveProbes : { true, false })
    {
        // Both passes make the same level change. The second withholds eqActive, and its larger
        // error shows that the live probes do the work.
        FuzzChain chain (FuzzMode::Tube, 0.1f, 0.5f);
        chain.eqGain = 2.0f;
        chain.eqActive = liveProbes;
        chain.run (seconds (3.0));
        EXPECT_EQ (chain.estimator.isLiveEnabled(), liveProbes);

        chain.eqFadeStep = -1.0f / 5000.0f;
        // After these 2400 samples the fade stands at 0.52, so the measurement takes in the second
        // half of the fade as well as the time after it.
        chain.run (seconds (0.05));
        chain.startMeasuring();
        chain.run (seconds (0.3));

        if (liveProbes)
            EXPECT_LE (std::abs (chain.loudnessError()), 1.0);
        else
            EXPECT_GT (std::abs (chain.loudnessError()), 1.0) << "without the live probes the gain lags";
    }
}

TEST (AutoGainEstimator, FlatInputEqSwitchingLeavesTheEstimateAlone)
{
    // All input EQ gains at 0 dB: the live probes stay off and the on/off
    // fade is no reason to touch the gain.
    FuzzChain chain (FuzzMode::Silicon, 0.6f, 0.5f);
    chain.run (seconds (2.0));
    ASSERT_FALSE (chain.estimator.isFastFollowing());
    const auto held = chain.estimator.getGainDb();

    chain.eqFadeStep = -1.0f / 5000.0f;
    // 0.2 s are 9600 samples, more than the 5000 of the fade, so it goes all the way down and, in
    // the next run, all the way back.
    chain.run (seconds (0.2));
    chain.eqFadeStep = 1.0f / 5000.0f;
    chain.run (seconds (0.2));

    EXPECT_FALSE (chain.estimator.isLiveEnabled());
    EXPECT_FALSE (chain.estimator.isFastFollowing());
    EXPECT_DOUBLE_EQ (chain.estimator.getGainDb(), held);
}
