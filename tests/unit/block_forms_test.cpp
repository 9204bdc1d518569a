/*
 * Runs two forms of each host-rate stage over the same input, one sample by sample and one run by
 * run, and compares the bits of what comes out. For the estimator, the gate, the tone control and
 * the weighting lanes, runLengths cuts the signals from makeSignals into runs, and both forms keep
 * their state from one run to the next, so a state that one run leaves wrong can show up in a
 * later one. New settings reach both forms at the start of a run. The output stage and the ramp
 * expansion are checked on small inputs of their own.
 */
#include "tests/support/PerSampleAutoGainEstimator.h"
#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/autogain/KWeightingLanes.h"
#include "dsp/gate/NoiseGate.h"
#include "dsp/output/OutputStage.h"
#include "dsp/common/ParameterRamp.h"
#include "dsp/tone/ToneControl.h"
#include "tests/unit/FastSimdTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The block forms of the host-rate stages against their per-sample forms:
// every output sample and every state has the same bits, whatever the run
// lengths and wherever the settings change.

namespace
{
    // Comparing bits is stricter than == on zeros, since 0.0f and -0.0f are equal as values but
    // not as bits, and it lets two NaNs of the same pattern match where == would call them
    // different. The memcpy reads the bits without breaking the aliasing rules, as a pointer cast
    // would.
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    // The double overload keeps all 64 bits. Without it a double argument would convert to float,
    // and differences below float precision would be lost.
    std::uint64_t bitsOf (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    // Run lengths around the estimator's 32-sample window, single samples
    // and one run longer than many windows.
    const std::vector<int> runLengths { 1, 31, 32, 33, 4096, 1, 1, 33, 31, 7, 32, 4096, 2, 63, 65, 500 };

    // The lengths add up to 9024 samples. The tests that walk through runLengths size their
    // buffers by this sum, so an offset plus its run length stays inside them.
    int totalLength()
    {
        int total = 0;

        for (const auto n : runLengths)
            total += n;

        return total;
    }

    // A plucked note, silence, a louder burst; the wet side is clipped and
    // carries rare spikes far above the dry peak, so the peak limit binds.
    struct Signals
    {
        // dry and wet hold left in [0] and right in [1]. The mono buffers go to the estimator, and
        // dryMono and eqMono are its input before and after an imagined input EQ.
        std::vector<float> dry[2], wet[2], fuzzInput, dryMono, eqMono;
    };

    Signals makeSignals (int length)
    {
        Signals s;

        // All seven buffers get their full length here, because the loop below writes by index and
        // does not grow them.
        for (auto* v : { &s.dry[0], &s.dry[1], &s.wet[0], &s.wet[1], &s.fuzzInput, &s.dryMono, &s.eqMono })
            v->assign ((size_t) length, 0.0f);

        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / 48000.0;
            // Of the 9024 samples the note takes the first 6000 and is cut off while its envelope
            // is still about exp(-1) = 0.37. Silence follows, and the burst covers only the last
            // 24 samples. The last run starts at 8524, so the jump from silence to burst falls
            // inside a run and not on its edge.
            const auto envelope = i < 6000 ? std::exp (-t * 8.0) : (i < 9000 ? 0.0 : 0.9);
            const auto left = (float) (envelope * 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t));
            const auto right = (float) (envelope * 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 293.0 * t + 0.4));
            s.dry[0][(size_t) i] = left;
            s.dry[1][(size_t) i] = right;
            // The spikes sit at multiples of 997, ten of them from sample 0 to 8973, and the last
            // three fall where the dry signal is silent. As 997 is 31 windows of 32 samples plus
            // 5, each spike lands 5 places further on in its window than the one before. Only the
            // left channel has them, so the channels cannot be swapped unnoticed.
            s.wet[0][(size_t) i] = (float) std::tanh (20.0 * left) * 0.8f + (i % 997 == 0 ? 40.0f : 0.0f);
            s.wet[1][(size_t) i] = (float) std::tanh (20.0 * right) * 0.8f;
            s.fuzzInput[(size_t) i] = 0.6f * left + 0.4f * right;
            s.dryMono[(size_t) i] = s.fuzzInput[(size_t) i];
            // A factor of 1.4 is a boost of about 2.9 dB, so an estimator that mixed up the
            // signals before and after the EQ would give other numbers.
            s.eqMono[(size_t) i] = 1.4f * s.fuzzInput[(size_t) i];
        }

        return s;
    }

    // The settings of one run: they change from run to run, the EQ fade
    // and the fuzz and tone values also within some runs.
    struct RunSettings
    {
        // The From and To values belong to the first and the last sample of a run, while mode,
        // eqActive and lowWeight hold for the whole run. inputEqChanged asks for a
        // noteInputEqChange call before the run.
        int mode;
        bool eqActive, inputEqChanged;
        float fuzzFrom, fuzzTo, lowWeight, highWeightFrom, highWeightTo, fadeFrom, fadeTo;
    };

    // The six rows repeat over the sixteen runs. Of the two runs of 4096 samples, run 4 takes row
    // 4 and moves the fuzz from 0.2 to 0.3, and run 11 takes row 5 and moves the EQ fade from 0 to
    // 1, so both changes stretch over many estimator windows.
    RunSettings settingsOfRun (size_t run)
    {
        const RunSettings table[] = {
            { 0, false, false, 1.0f, 1.0f, 0.6f, 1.7f, 1.7f, 1.0f, 1.0f },
            { 0, true, true, 1.0f, 0.8f, 0.6f, 1.7f, 2.2f, 1.0f, 1.0f },
            { 1, true, false, 0.5f, 0.5f, 0.3f, 2.6f, 2.6f, 1.0f, 0.5f },
            { 1, true, false, 0.5f, 0.5f, 0.3f, 2.6f, 2.6f, 0.5f, 0.0f },
            { 2, false, true, 0.2f, 0.3f, 0.7f, 0.4f, 0.4f, 0.0f, 0.0f },
            { 2, true, false, 0.3f, 0.3f, 0.7f, 0.4f, 1.0f, 0.0f, 1.0f },
        };

        return table[run % std::size (table)];
    }

    // A straight line from the first sample to the last: run 3 has 33 samples and a fade from 0.5
    // to 0, so its sample 16 gets 0.5 - 0.5 * 16 / 32 = 0.25. A run of a single sample takes the
    // end value, which also keeps the division by n - 1 away from zero.
    float along (float from, float to, int i, int n)
    {
        return n > 1 ? from + (to - from) * (float) i / (float) (n - 1) : to;
    }

    // One makeup gain for each sample and, for each run, the gain in dB and the three energies as
    // they stand when the run ends.
    struct EstimatorRender
    {
        std::vector<float> makeup;
        std::vector<std::array<double, 4>> statesAfterRuns;
    };

    // Both forms run on the same class with the same settings arrays, so inBlocks changes only how
    // the samples are handed over.
    EstimatorRender renderEstimator (const Signals& s, double sampleRate, SimdTarget target, int numChannels,
                                     bool inBlocks)
    {
        PerSampleAutoGainEstimator estimator;
        estimator.prepare (sampleRate, target);

        const auto length = totalLength();
        EstimatorRender render;
        render.makeup.assign ((size_t) length, 0.0f);
        std::vector<float> fuzz ((size_t) length), low ((size_t) length), high ((size_t) length), fade ((size_t) length);

        int start = 0;

        for (size_t run = 0; run < runLengths.size(); ++run)
        {
            const auto n = runLengths[run];
            const auto r = settingsOfRun (run);

            // Told ahead of the first sample of the run in both forms. If one form heard of it
            // later, the two would react at different samples.
            if (r.inputEqChanged)
                estimator.noteInputEqChange (r.eqActive);

            for (int i = 0; i < n; ++i)
            {
                const auto k = (size_t) (start + i);
                fuzz[k] = along (r.fuzzFrom, r.fuzzTo, i, n);
                low[k] = r.lowWeight;
                high[k] = along (r.highWeightFrom, r.highWeightTo, i, n);
                fade[k] = along (r.fadeFrom, r.fadeTo, i, n);
            }

            if (inBlocks)
            {
                // These pointers go to sample 0 of the whole signal and start selects the run. A
                // pointer already moved on by start would count the offset twice.
                AutoGainEstimator::BlockSignals b;
                b.dry = { s.dry[0].data(), s.dry[1].data() };
                b.wet = { s.wet[0].data(), s.wet[1].data() };
                b.fuzzInput = s.fuzzInput.data();
                b.dryMono = s.dryMono.data();
                b.eqMono = s.eqMono.data();
                b.eqFade = fade.data();
                b.fuzz = fuzz.data();
                b.toneLowWeight = low.data();
                b.toneHighWeight = high.data();
                b.numChannels = numChannels;
                b.mode = r.mode;
                b.eqActive = r.eqActive;
                estimator.processBlock (b, start, n, render.makeup.data());
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto k = (size_t) (start + i);
                    const float dry[2] { s.dry[0][k], s.dry[1][k] };
                    const float wet[2] { s.wet[0][k], s.wet[1][k] };
                    // The analysis of a sample goes in before processSample for that same sample,
                    // and this is the order whose result the block form has to reproduce.
                    estimator.addInputAnalysis (s.dryMono[k], s.eqMono[k], fade[k], r.eqActive);
                    render.makeup[k] = estimator.processSample (dry, wet, s.fuzzInput[k], numChannels, r.mode, fuzz[k],
                                                                low[k], high[k]);
                }
            }

            // The end of a run is the first point where both forms can be compared in state, as
            // the block call does not show what it holds midway.
            render.statesAfterRuns.push_back ({ estimator.getGainDb(), estimator.getDryEnergy(),
                                                estimator.getWetEnergy(), estimator.getCrossEnergy() });
            start += n;
        }

        return render;
    }
}

TEST (BlockForms, EstimatorBlockGivesTheBitsOfItsPerSampleForm)
{
    const auto signals = makeSignals (totalLength());
    auto targets = fastSimdTargets();
    // With the reference target in the list, the two forms are compared at least once even where
    // fastSimdTargets gives nothing.
    targets.push_back (SimdTarget::reference);

    // 48 kHz steps the probes every second sample, 66.15 kHz every third,
    // so the steps fall at other places within the runs.
    for (const auto sampleRate : { 48000.0, 66150.0 })
        for (const auto target : targets)
            for (const auto numChannels : { 1, 2 })
            {
                const auto where = std::string (simdTargetName (target)) + ", " + std::to_string (numChannels)
                                 + " channels at " + std::to_string ((int) sampleRate) + " Hz";
                const auto perSample = renderEstimator (signals, sampleRate, target, numChannels, false);
                const auto blocks = renderEstimator (signals, sampleRate, target, numChannels, true);

                // Only the first mismatch is kept, since later ones can follow from it. EXPECT
                // lets the test go on to the states below, which tell after which run the
                // estimators part.
                int firstDifference = -1;

                for (size_t k = 0; k < perSample.makeup.size() && firstDifference < 0; ++k)
                    if (bitsOf (perSample.makeup[k]) != bitsOf (blocks.makeup[k]))
                        firstDifference = (int) k;

                EXPECT_EQ (firstDifference, -1) << where << ": makeup gains differ from sample " << firstDifference;

                for (size_t run = 0; run < perSample.statesAfterRuns.size(); ++run)
                    for (size_t v = 0; v < 4; ++v)
                        ASSERT_EQ (bitsOf (perSample.statesAfterRuns[run][v]), bitsOf (blocks.statesAfterRuns[run][v]))
                            << where << ", after run " << run << ", value " << v
                            << " (gain dB, dry, wet, cross energy)";
            }
}

// The per-sample gate moves on inside the comparison itself, one processSample for each sample, so
// both gates have seen the same number of samples when their states are compared after the run.
TEST (BlockForms, NoiseGateBlockGivesTheBitsOfItsPerSampleForm)
{
    struct GateSettings
    {
        float threshold, release, floor;
    };

    // Off (and so fully open), the normal law, closed, a floor that glides
    // while the gate is off, a release change in the middle of a decay.
    const GateSettings settings[] = { { -96.0f, 120.0f, -60.0f }, { -30.0f, 120.0f, -60.0f }, { 0.0f, 120.0f, -20.0f },
                                      { -96.0f, 50.0f, -6.0f },   { -96.0f, 50.0f, -6.0f },   { -30.0f, 10.0f, -60.0f },
                                      { -45.0f, 400.0f, -30.0f } };

    const auto signals = makeSignals (totalLength());

    for (const auto numChannels : { 1, 2 })
    {
        NoiseGate perSample, blocks;
        perSample.prepare (48000.0, -96.0f, 120.0f, -60.0f);
        blocks.prepare (48000.0, -96.0f, 120.0f, -60.0f);
        const float* channels[2] = { signals.dry[0].data(), signals.dry[1].data() };
        std::vector<float> gains ((size_t) totalLength());

        int start = 0;

        for (size_t run = 0; run < runLengths.size(); ++run)
        {
            // The seven rows repeat over the sixteen runs. Rows 3 and 4 are equal, so a floor
            // glide that the 33 samples of run 3 leave unfinished goes on in the 4096 samples of
            // run 4.
            const auto& g = settings[run % std::size (settings)];
            perSample.update (g.threshold, g.release, g.floor);
            blocks.update (g.threshold, g.release, g.floor);

            const float* at[2] = { channels[0] + start, channels[1] + start };
            blocks.process (at, numChannels, gains.data() + start, runLengths[run]);

            for (int i = start; i < start + runLengths[run]; ++i)
            {
                const auto left = std::abs (channels[0][i]);
                // One gain serves both channels and follows the louder one: -0.3 on the left and
                // 0.1 on the right give a level of 0.3. With one channel the right buffer still
                // holds a signal, which must not count.
                const auto level = numChannels > 1 ? std::max (left, std::abs (channels[1][i])) : left;
                ASSERT_EQ (bitsOf (perSample.processSample (level)), bitsOf (gains[(size_t) i]))
                    << numChannels << " channels, sample " << i << " in run " << run;
            }

            // A floor that glides while the gate is fully open need not show in the gains, so the
            // inner states are compared for themselves.
            ASSERT_EQ (perSample.isOpen(), blocks.isOpen()) << "after run " << run;
            ASSERT_EQ (bitsOf (perSample.getGain()), bitsOf (blocks.getGain())) << "after run " << run;
            ASSERT_EQ (bitsOf (perSample.getFloorGain()), bitsOf (blocks.getFloorGain())) << "after run " << run;
            start += runLengths[run];
        }
    }
}

// The per-sample side reads signals.wet, which stays untouched. The block side works in place on
// left and right, so these are copied afresh for each channel count.
TEST (BlockForms, ToneBlockGivesTheBitsOfItsPerSampleForm)
{
    const auto signals = makeSignals (totalLength());

    for (const auto numChannels : { 1, 2 })
    {
        ToneControl perSample, blocks;
        perSample.prepare (48000.0);
        blocks.prepare (48000.0);

        // Each form draws from a ramp of its own, as a shared one would be moved on twice for each
        // sample.
        ParameterRamp rampA, rampB;
        // A ramp of 20 ms at 48 kHz has 960 steps. One that starts in the 4096 samples of run 4
        // also ends there, while one that starts in run 2, of 32 samples, goes on into run 3.
        snapRamp (rampA, 48000.0, 0.02, 0.0f);
        snapRamp (rampB, 48000.0, 0.02, 0.0f);

        auto left = signals.wet[0], right = signals.wet[1];
        std::vector<float> tones ((size_t) totalLength()), low ((size_t) totalLength()), high ((size_t) totalLength());
        const float targets[] = { 1.0f, 1.0f, 0.3f, 0.3f, 0.75f };
        int start = 0;

        for (size_t run = 0; run < runLengths.size(); ++run)
        {
            const auto n = runLengths[run];
            rampA.setTargetValue (targets[run % std::size (targets)]);
            rampB.setTargetValue (targets[run % std::size (targets)]);

            std::vector<float> expected[2];

            perSample.beginSubBlock();

            for (int i = 0; i < n; ++i)
            {
                // Set once for each sample, ahead of the channel loop: both channels share the
                // weights, and the ramp moves one step for a sample, not one for a channel.
                perSample.setTone (rampA.getNextValue());

                for (int c = 0; c < numChannels; ++c)
                    expected[c].push_back (perSample.processSample (c, signals.wet[c][(size_t) (start + i)]));
            }

            float* channels[2] = { left.data() + start, right.data() + start };
            blocks.beginSubBlock();

            if (rampB.isSmoothing())
            {
                // The ramp is written out as one tone for each sample, setTones turns these into
                // low and high weights, and process applies them in step with the audio. All the
                // pointers are moved on by start, so index 0 is the first sample of the run.
                expandRamp (rampB, tones.data() + start, n);
                blocks.setTones (tones.data() + start, low.data() + start, high.data() + start, n);
                blocks.process (channels, numChannels, n, low.data() + start, high.data() + start);
            }
            else
            {
                blocks.setTone (rampB.getTargetValue());
                blocks.process (channels, numChannels, n);
            }

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (expected[c][(size_t) i]), bitsOf (channels[c][i]))
                        << numChannels << " channels, channel " << c << ", sample " << start + i;

            // After a run the block form has to be left with the weights of its last sample, just
            // as if it had stepped there.
            ASSERT_EQ (bitsOf (perSample.toneLowWeight), bitsOf (blocks.toneLowWeight)) << "after run " << run;
            ASSERT_EQ (bitsOf (perSample.toneHighWeight), bitsOf (blocks.toneHighWeight)) << "after run " << run;
            start += n;
        }
    }
}

// On the per-sample side each sample gets a new OutputStage, so nothing carries over from its
// neighbour. The block side first works out factors from the gains and then applies them to the
// audio.
TEST (BlockForms, OutputStageRunsGiveTheBitsOfItsPerSampleForm)
{
    // Per sample: volume, mix, mode fade, bypass, auto gain fade, makeup,
    // gate gain, dry, wet. A partial blend with and without calibration,
    // mix at its ends, a bypass fade and its end, a signed zero bypassed.
    struct Sample
    {
        float volume, mix, fade, bypass, autoGain, makeup, gate, dry, wet;
    };

    const Sample samples[] = {
        { 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.7f, 1.0f, 0.3f, -0.9f },
        { 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.7f, 0.8f, 0.3f, -0.9f },
        { 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.7f, 0.8f, 0.3f, -0.9f },
        { 0.6f, 0.4f, 0.5f, 0.3f, 0.5f, 1.3f, 0.1f, -0.2f, 0.6f },
        { 2.0f, 0.0f, 0.0f, 0.9f, 0.0f, 1.0f, 0.0f, 0.5f, 3.0f },
        { 1.0f, 0.7f, 1.0f, 1.0f, 1.0f, 0.9f, 1.0f, -0.0f, 5.0f },
        { 1.0f, 0.7f, 1.0f, 1.0f, 1.0f, 0.9f, 1.0f, 0.25f, -5.0f },
        { 3.0f, 0.99f, 1.0f, 0.0f, 1.0f, 4.0f, 0.5f, 0.1f, 0.2f },
    };
    constexpr int n = (int) std::size (samples);

    for (const auto calibrated : { false, true })
    {
        // Only the calibrated flag differs between the two passes. The cross energy is negative,
        // as when wet runs against dry, and stays inside the limit of sqrt(0.04 * 0.09) = 0.06
        // that two real signals obey.
        const OutputStage::EstimatorEnergies energies { calibrated, 0.04, 0.09, -0.01 };
        std::vector<float> volume, mix, fade, bypass, autoGain, makeup, gate, dry, wet, expected;

        for (const auto& s : samples)
        {
            OutputStage perSample;
            // Here the mix compensation is worked out by the caller and handed in. The block form
            // gets the energies and has to reach the same compensation by itself.
            perSample.beginSample ({ s.volume, s.mix, s.fade, s.bypass, s.autoGain, s.makeup, s.gate },
                                   OutputStage::mixCompensation (calibrated, s.mix, s.volume, energies.dry,
                                                                 energies.wet, energies.cross));
            expected.push_back (perSample.processChannel (s.dry, s.wet));

            volume.push_back (s.volume);
            mix.push_back (s.mix);
            fade.push_back (s.fade);
            bypass.push_back (s.bypass);
            autoGain.push_back (s.autoGain);
            makeup.push_back (s.makeup);
            gate.push_back (s.gate);
            dry.push_back (s.dry);
            wet.push_back (s.wet);
        }

        std::vector<float> wetGain (n), drySharePre (n), blend (n);
        const OutputStage::GainRuns gains { volume.data(), mix.data(), fade.data(), autoGain.data(), makeup.data() };
        // computeFactors fills these three arrays and applyFactors reads them. The gate gain and
        // the bypass fade enter only in the second step, so they are not among the gains.
        const OutputStage::FactorRuns factors { wetGain.data(), drySharePre.data(), blend.data() };

        // Two calls, as the pipeline splits its runs.
        OutputStage blocks;
        // The last two numbers are positions in the full arrays, the end not included, so the
        // calls cover samples 0 to 2 and 3 to 7. applyFactors then takes all eight at once and
        // writes the output over wet.
        blocks.computeFactors (gains, energies, 0, 3, factors);
        blocks.computeFactors (gains, energies, 3, n, factors);
        OutputStage::applyFactors (factors, gate.data(), bypass.data(), dry.data(), wet.data(), n);

        // With == a bypassed -0.0f that came out as +0.0f in one form would pass; with bits it
        // does not.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ (bitsOf (expected[(size_t) k]), bitsOf (wet[(size_t) k]))
                << (calibrated ? "calibrated" : "not calibrated") << ", sample " << k;
    }
}

// The ramp has 0.01 * 1000 = 10 steps. In runs of 5 it reaches 0.9 at the end of the second run,
// and the third turns towards -0.4. In runs of 1 it turns after only two steps, in the middle of
// the ramp.
TEST (BlockForms, ExpandedRampHoldsTheValuesOfItsSteps)
{
    // A ramp that ends inside the run, one that ends on its last sample, a
    // settled one, and one that starts again midway.
    for (const auto length : { 1, 5, 10, 11, 64 })
    {
        ParameterRamp stepped, expanded;
        snapRamp (stepped, 1000.0, 0.01, 0.2f);
        snapRamp (expanded, 1000.0, 0.01, 0.2f);
        std::vector<float> values ((size_t) length);

        for (const auto target : { 0.9f, 0.9f, -0.4f })
        {
            stepped.setTargetValue (target);
            expanded.setTargetValue (target);
            expandRamp (expanded, values.data(), length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (bitsOf (stepped.getNextValue()), bitsOf (values[(size_t) i]))
                    << "runs of " << length << ", sample " << i << ", target " << target;

            // In runs of 10 the ramp ends on the last sample, where an expansion could give the
            // right values and still be one step off in its state.
            ASSERT_EQ (stepped.isSmoothing(), expanded.isSmoothing());
        }
    }
}

// The kernels add to the sums in run from call to call, so the scalar sums are not cleared between
// runs either, and an error in an early run stays visible.
TEST (BlockForms, WeightingLanesGiveTheBitsOfTheScalarFilters)
{
    const auto signals = makeSignals (totalLength());

    for (const auto target : fastSimdTargets())
        for (const auto numChannels : { 1, 2 })
        {
            const auto* kernels = kWeightingLaneKernelsFor (target);
            // The pointer is used right below, so a target without kernels has to stop the test
            // here.
            ASSERT_NE (kernels, nullptr) << simdTargetName (target);

            KWeightingLanes lanes;
            prepareKWeightingLanes (lanes, 44100.0);
            KWeightingFilter dry[2], wet[2];

            for (auto* f : { &dry[0], &dry[1], &wet[0], &wet[1] })
                f->prepare (44100.0);

            const auto stereo = numChannels > 1;
            // With one channel the second pointers repeat the first channel, which keeps them
            // valid, and the stereo flag tells the two cases apart.
            KWeightingRun run { { signals.dry[0].data(), signals.dry[stereo ? 1 : 0].data() },
                                { signals.wet[0].data(), signals.wet[stereo ? 1 : 0].data() },
                                stereo, 0.0, 0.0, 0.0 };
            double sumDry = 0.0, sumWet = 0.0, sumCross = 0.0;
            int start = 0;

            for (size_t r = 0; r < runLengths.size(); ++r)
            {
                const auto end = start + runLengths[r];
                kernels->run (lanes, run, start, end);

                for (int k = start; k < end; ++k)
                {
                    double dd = 0.0, ww = 0.0, wd = 0.0;

                    for (int c = 0; c < numChannels; ++c)
                    {
                        const auto kd = dry[c].processSample (signals.dry[c][(size_t) k]);
                        const auto kw = wet[c].processSample (signals.wet[c][(size_t) k]);
                        dd += kd * kd;
                        ww += kw * kw;
                        wd += kw * kd;
                    }

                    // Rounding depends on the order of the additions. The channels are added
                    // first, then divided by their number, then added to the sum, and the kernels
                    // have to give the bits of that order.
                    sumDry += dd / numChannels;
                    sumWet += ww / numChannels;
                    sumCross += wd / numChannels;
                }

                const auto where = std::string (simdTargetName (target)) + ", " + std::to_string (numChannels)
                                 + " channels, after run " + std::to_string (r);
                ASSERT_EQ (bitsOf (sumDry), bitsOf (run.sumDry)) << where;
                ASSERT_EQ (bitsOf (sumWet), bitsOf (run.sumWet)) << where;
                ASSERT_EQ (bitsOf (sumCross), bitsOf (run.sumCross)) << where;
                start = end;
            }
        }
}
