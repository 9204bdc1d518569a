/*
 * Runs a scalar probe bank and one bank per fast instruction set on the same samples and bounds
 * how far their energies, and the loudness derived from them, drift apart. Two generators supply
 * repeatable signals. The bank tests feed them one step at a time, and at each window's end they
 * compare and then clear the windows, so every window starts from zero. The estimator tests work a
 * level higher: they force an instruction set for the whole process, run a complete estimator and
 * compare its gain, makeup and calibration sample by sample.
 */
#include "tests/support/PerSampleAutoGainEstimator.h"
#include "dsp/autogain/AutoGainEstimator.h"
#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/autogain/LoudnessProbeBank.h"
#include "dsp/simd/SimdTarget.h"
#include "tests/unit/FastSimdTargets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The probes as lanes against the scalar probes, for every instruction set
// this machine runs, at the rates whose decimations differ.
namespace
{
   #if KFUZZ_SANITIZE
    // Sanitizer builds keep a single rate with decimation 2, so decimation 4 is covered by the
    // other builds alone.
    constexpr double testRates[] { 48000.0 };
   #else
    // 44.1 and 48 kHz both decimate by 2, to probe rates of 22050 and 24000 Hz, while 96 kHz
    // decimates by 4, again to 24000 Hz.
    constexpr double testRates[] { 44100.0, 48000.0, 96000.0 };
   #endif

    // The cast truncates, so a rate of 22 kHz or more is never decimated below 22 kHz: 96000 /
    // 22000 = 4.36 becomes 4. The lower bound of 1 leaves slower rates undecimated instead of
    // dividing by zero later.
    int decimationFor (double rate) { return std::max (1, (int) (rate / 22000.0)); }

    // Plucked two-note chords, a new one every half second, then noise
    // bursts of 80 ms with 170 ms of silence between them, then the chords
    // 15 dB down: something like playing, hard edges and a level drop.
    std::vector<float> makeTestSignal (double rate, double seconds)
    {
        std::vector<float> signal ((size_t) (seconds * rate));
        // The fixed seed gives every run and every bank the same noise, so a failure can be
        // reproduced.
        juce::Random random (12345);

        for (size_t n = 0; n < signal.size(); ++n)
        {
            const auto t = (double) n / rate;
            // Sections last two seconds, so a signal of six seconds holds each of the three once.
            const auto section = (int) (t / 2.0) % 3;

            if (section == 1)
            {
                // A random number is drawn for silent samples too, which keeps the sequence tied
                // to the sample position and not to the burst length.
                const auto noise = 0.6f * (random.nextFloat() - 0.5f);
                signal[n] = std::fmod (t, 0.25) < 0.08 ? noise : 0.0f;
                continue;
            }

            const auto sincePluck = std::fmod (t, 0.5);
            // Alternate plucks transpose both roots by 1.335, about a fourth up. The phase below
            // runs on absolute time, so only the envelope restarts at a pluck, which leaves a hard
            // edge there.
            const auto chord = (int) (t / 0.5) % 2 == 0 ? 1.0 : 1.335;
            double v = 0.0;

            for (int h = 1; h <= 5; ++h)
                for (const auto root : { 110.0 * chord, 164.8 * chord })
                    v += std::sin (juce::MathConstants<double>::twoPi * root * h * t) / (h * h);

            // -15 dB as an amplitude factor is 10^(-0.75) = 0.178, so the last section plays at
            // about 0.053 instead of 0.3.
            const auto level = section == 0 ? 0.3 : 0.3 * std::pow (10.0, -15.0 / 20.0);
            signal[n] = (float) (level * v * std::exp (-sincePluck * 5.0));
        }

        return signal;
    }

    // Builds the drive table handed to every bank's prepare. Since the scalar and the lane banks
    // get identical gains, any difference between them comes from the probes themselves.
    LoudnessProbeBank::GridDriveGains gridDriveGains()
    {
        LoudnessProbeBank::GridDriveGains gains {};

        for (int m = 0; m < LoudnessProbeBank::numModes; ++m)
            for (int i = 0; i < LoudnessProbeBank::numGridPoints; ++i)
                gains[(size_t) m][(size_t) i] = fuzzDriveGain ((FuzzMode) m, AutoGainEstimator::gridFuzz[(size_t) i]);

        return gains;
    }

    // How far one window's energies are from the reference's, relative to
    // the reference's window with the most energy so far: the near-silent
    // windows after a burst carry little weight in any average. Measured:
    // below 2e-6 on every target.
    struct EnergyComparison
    {
        double worst = 0.0;
        // Starts just above zero so that a silent first window divides by a tiny number and not by
        // zero.
        double scale = 1.0e-30;

        void add (const ToneEnergies& fast, const ToneEnergies& reference)
        {
            // The scale is raised before it is used, so a loud window is measured against itself.
            // With an earlier peak of 1.0, an error of 1e-6 in a window of energy 1e-4 counts as
            // 1e-6, not 1e-2.
            scale = std::max ({ scale, reference.low, reference.high });
            worst = std::max ({ worst, std::abs (fast.low - reference.low) / scale,
                                std::abs (fast.high - reference.high) / scale,
                                std::abs (fast.cross - reference.cross) / scale });
        }
    };

    // Demands exact zeros, without a tolerance, in all three sums; a negative zero also passes.
    bool isSilent (const ToneEnergies& e)
    {
        return juce::exactlyEqual (e.low, 0.0) && juce::exactlyEqual (e.high, 0.0) && juce::exactlyEqual (e.cross, 0.0);
    }

    // Forces one instruction set for as long as the object lives. The destructor clears the
    // forcing and does not restore an earlier one, so two of these must not be nested: the inner
    // one would end the outer one's effect.
    struct ForcedTarget
    {
        explicit ForcedTarget (SimdTarget target) { setForcedSimdTarget (target); }
        ~ForcedTarget() { setForcedSimdTarget (std::nullopt); }
    };
}

// Steps all banks in lockstep over six seconds and compares raw windows, 18 grid probes and 2 live
// ones for each target. The windows are checked before any long averaging, which could hide an
// error in a single window.
TEST (ProbeLanes, EveryWindowMatchesTheScalarProbes)
{
    juce::ScopedNoDenormals noDenormals;
    const auto targets = fastSimdTargets();

    for (const auto rate : testRates)
    {
        const auto decimation = decimationFor (rate);
        const auto probeRate = rate / decimation;
        const auto signal = makeTestSignal (probeRate, 6.0);

        // The reference bank first, then one bank per target.
        std::vector<LoudnessProbeBank> banks (targets.size() + 1);
        // Passing no kernels makes bank 0 the scalar reference; the bank at t + 1 belongs to
        // target t throughout.
        banks[0].prepare (probeRate, gridDriveGains(), nullptr);

        for (size_t t = 0; t < targets.size(); ++t)
        {
            // The assertion after this guards the test's meaning: a bank that fell back to scalar
            // code would match the reference and pass without testing any lanes.
            banks[t + 1].prepare (probeRate, gridDriveGains(), probeLaneKernelsFor (targets[t]));
            ASSERT_TRUE (banks[t + 1].runsLanes());
        }

        // These live across the whole signal because each probe's scale is the loudest reference
        // window so far.
        std::vector<std::array<EnergyComparison, 20>> comparisons (targets.size());
        const auto stepsPerWindow = AutoGainEstimator::samplesPerUpdate / decimation;
        const auto numSteps = (int) signal.size();

        for (int step = 0; step < numSteps; ++step)
        {
            // The live pair goes through every type, at a new drive each time.
            if (step % (numSteps / 3) == 0)
            {
                // A third of the steps is two seconds, so type 0 meets the chords, type 1 the
                // bursts and type 2 the quiet chords. The limit of 2 matters when the step count
                // does not divide by three: the remainder would otherwise start a fourth, invalid
                // type.
                const auto mode = (FuzzMode) std::min (step / (numSteps / 3), 2);
                // The fuzz settings become 0.25, 0.55 and 0.85 for the three types.
                const auto drive = fuzzDriveGain (mode, 0.25f + 0.3f * (float) mode);

                for (auto& bank : banks)
                {
                    bank.prepareLiveModels (mode, probeRate);
                    bank.setLiveDriveGain (drive);
                }
            }

            const auto x = signal[(size_t) step];

            for (auto& bank : banks)
            {
                bank.step (x, true, x, 1.8f * x, decimation);

                // The live windows as their slow averages see them.
                if ((step + 1) % stepsPerWindow == 0)
                    bank.moveLiveSlowTowardsWindow (1.0, 1.0);
            }

            // Energies are compared only at full windows; a partial window at the end of the
            // signal is left out.
            if ((step + 1) % stepsPerWindow != 0)
                continue;

            const auto& reference = banks[0];

            for (size_t t = 0; t < targets.size(); ++t)
            {
                const auto& lanes = banks[t + 1];
                auto& compare = comparisons[t];

                for (int m = 0; m < 3; ++m)
                    for (int i = 0; i < 6; ++i)
                        compare[(size_t) (m * 6 + i)].add (lanes.gridWindow (m, i), reference.gridWindow (m, i));

                // The grid probes fill slots 0 to 17 as type * 6 + point, so slot 9 is type 1,
                // point 3. The live pair takes the last two slots.
                compare[18].add (lanes.livePreSlow(), reference.livePreSlow());
                compare[19].add (lanes.livePostSlow(), reference.livePostSlow());
            }

            for (auto& bank : banks)
            {
                // Clearing waits until every target has been compared, and includes the reference,
                // so that all banks begin the next window together.
                bank.clearGridWindows();
                bank.clearLiveWindows();
            }
        }

        // Checking the worst value once per probe, after the signal, gives one message for a bad
        // probe instead of one for each window. The limit leaves a factor of ten over the measured
        // error.
        for (size_t t = 0; t < targets.size(); ++t)
            for (size_t probe = 0; probe < 20; ++probe)
                EXPECT_LT (comparisons[t][probe].worst, 2.0e-5)
                    << simdTargetName (targets[t]) << " at " << rate << " Hz, probe " << probe
                    << (probe < 18 ? " (type * 6 + grid point)" : " (live)");
    }
}

namespace
{
    // A plucked-string line (Karplus-Strong), a note every 0.4 s over two
    // octaves: the kind of single-note playing the demo DI holds.
    std::vector<float> makePluckedLine (double rate, double seconds)
    {
        std::vector<float> signal ((size_t) (seconds * rate));
        juce::Random random (777);
        const double notes[] { 40.0, 43.0, 45.0, 47.0, 50.0, 52.0, 55.0, 57.0, 59.0, 62.0, 64.0 };
        // At 24 kHz a note is 9600 samples. Six seconds hold 15 notes, so the list of 11 wraps and
        // its first four are played again.
        const auto noteLength = (size_t) (0.4 * rate);

        for (size_t start = 0, n = 0; start < signal.size(); start += noteLength, ++n)
        {
            // Note numbers are semitones with 69 at 440 Hz, so 40 gives about 82.4 Hz and 64 about
            // 329.6 Hz.
            const auto frequency = 440.0 * std::pow (2.0, (notes[n % std::size (notes)] - 69.0) / 12.0);
            // The line holds one period, truncated to whole samples: 24000 / 82.4 gives 291. At
            // least two cells are kept so that the next cell is never the current one. Each note
            // gets a new line, so nothing rings over from the note before.
            std::vector<double> line ((size_t) std::max (2.0, rate / frequency));

            for (auto& v : line)
                v = 0.5 * (random.nextDouble() * 2.0 - 1.0);

            for (size_t i = 0, index = 0; i < noteLength && start + i < signal.size(); ++i)
            {
                const auto next = (index + 1) % line.size();
                const auto v = line[index];
                // Averaging neighbours dulls the tone on each pass and 0.996 makes it decay. The
                // old value was read first, since it is both the output and half of this average.
                line[index] = 0.996 * 0.5 * (v + line[next]);
                signal[start + i] = (float) v;
                index = next;
            }
        }

        return signal;
    }

    // The toned energy's level in dB at three tone settings, as the tone
    // control weighs its dark and bright branches.
    std::array<double, 3> tonedLevels (const ToneEnergies& e)
    {
        std::array<double, 3> levels {};
        const float tones[] { 0.0f, 0.5f, 1.0f };

        for (size_t i = 0; i < levels.size(); ++i)
        {
            // Tone 0 gives the weights 0.75 and 0, tone 0.5 about 0.61 and 1.77, and tone 1
            // practically 0 and 3. The ends therefore test each branch nearly alone, and the
            // middle brings in both together.
            const auto theta = 1.5707963267948966 * std::pow ((double) tones[i], 1.32);
            // The factor is 10 because these are energies, not amplitudes. The floor keeps the
            // logarithm finite, at -300 dB, when the toned energy is zero or rounds below it.
            levels[i] = 10.0 * std::log10 (std::max (e.toned (0.75 * std::cos (theta), 3.0 * std::sin (theta)), 1.0e-30));
        }

        return levels;
    }
}

// The loudness every probe reports, through its slow averages as the
// estimator keeps them, against the scalar probes with the maths library:
// within 0.01 dB at every tone setting, on chords with noise bursts and on
// a plucked single-note line.
TEST (ProbeLanes, EveryProbeLoudnessStaysWithinAHundredthOfADecibelOfTheReference)
{
    juce::ScopedNoDenormals noDenormals;
    const auto targets = fastSimdTargets();
    double worstDb = 0.0;

    for (const auto rate : testRates)
    {
        const auto decimation = decimationFor (rate);
        const auto probeRate = rate / decimation;
        const auto stepsPerWindow = AutoGainEstimator::samplesPerUpdate / decimation;
        // The rate is a double, so this is not an integer division. It uses the full rate because
        // samplesPerUpdate counts undecimated samples.
        const auto windowSeconds = AutoGainEstimator::samplesPerUpdate / rate;

        for (const auto& signal : { makeTestSignal (probeRate, 6.0), makePluckedLine (probeRate, 6.0) })
        {
            std::vector<LoudnessProbeBank> banks (targets.size() + 1);
            banks[0].prepare (probeRate, gridDriveGains(), nullptr);

            for (size_t t = 0; t < targets.size(); ++t)
                banks[t + 1].prepare (probeRate, gridDriveGains(), probeLaneKernelsFor (targets[t]));

            double age = 0.0;
            const auto numSteps = (int) signal.size();

            for (int step = 0; step < numSteps; ++step)
            {
                if (step % (numSteps / 3) == 0)
                {
                    const auto mode = (FuzzMode) std::min (step / (numSteps / 3), 2);

                    for (auto& bank : banks)
                    {
                        bank.prepareLiveModels (mode, probeRate);
                        bank.setLiveDriveGain (fuzzDriveGain (mode, 0.8f));
                    }
                }

                const auto x = signal[(size_t) step];

                for (auto& bank : banks)
                    bank.step (x, true, 0.7f * x, 1.5f * x, decimation);

                if ((step + 1) % stepsPerWindow != 0)
                    continue;

                // Up to four seconds the weight is one over the number of windows so far, 1, 1/2,
                // 1/3 and so on, which makes a plain mean. After that the age stays at 4 and the
                // average slowly forgets old windows.
                age = std::min (age + windowSeconds, 4.0);
                const auto weight = std::min (windowSeconds / age, 1.0);

                for (auto& bank : banks)
                {
                    // The slow averages must take in the windows before these are cleared, or they
                    // would average zeros. Every bank gets the same weight, so the averages stay
                    // comparable.
                    bank.moveGridSlowTowardsWindow (AutoGainEstimator::samplesPerUpdate, weight);
                    bank.moveLiveSlowTowardsWindow (AutoGainEstimator::samplesPerUpdate, weight);
                    bank.clearGridWindows();
                    bank.clearLiveWindows();
                }

                // Compares one probe at the three tone settings. The early return skips just this
                // probe in this window, and it looks at the reference alone, so a fast probe
                // cannot excuse itself by being quiet.
                const auto compare = [&] (const ToneEnergies& fast, const ToneEnergies& reference, const char* what)
                {
                    // Levels at the noise floor of the reference itself say nothing.
                    if (reference.low + reference.high < 1.0e-12)
                        return;

                    const auto a = tonedLevels (fast), b = tonedLevels (reference);

                    for (size_t i = 0; i < a.size(); ++i)
                    {
                        const auto difference = std::abs (a[i] - b[i]);
                        worstDb = std::max (worstDb, difference);
                        EXPECT_LE (difference, 0.01) << what << " at " << rate << " Hz, step " << step;
                    }
                };

                for (size_t t = 0; t < targets.size(); ++t)
                {
                    for (int m = 0; m < 3; ++m)
                        for (int i = 0; i < 6; ++i)
                            compare (banks[t + 1].gridSlow (m, i), banks[0].gridSlow (m, i), simdTargetName (targets[t]));

                    compare (banks[t + 1].livePreSlow(), banks[0].livePreSlow(), "live before the EQ");
                    compare (banks[t + 1].livePostSlow(), banks[0].livePostSlow(), "live after the EQ");
                }

                // Stops after the first window with a failure, since the averages carry an error
                // onwards and would repeat it in every later window. The remaining signals and
                // rates are then skipped, as is the summary line.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }

    std::printf ("[ probes    ] largest probe loudness difference %.3g dB\n", worstDb);
}

// Needs no scalar bank, because the right answer is known to be zero. The grid covers all types at
// once, while the live pair has to be switched through them one by one.
TEST (ProbeLanes, SilenceGivesExactlyZeroEnergyInEveryLaneAndType)
{
    juce::ScopedNoDenormals noDenormals;

    for (const auto target : fastSimdTargets())
    {
        for (const auto rate : testRates)
        {
            const auto decimation = decimationFor (rate);
            LoudnessProbeBank lanes;
            lanes.prepare (rate / decimation, gridDriveGains(), probeLaneKernelsFor (target));

            for (const auto mode : { FuzzMode::Germanium, FuzzMode::Silicon, FuzzMode::Tube })
            {
                lanes.prepareLiveModels (mode, rate / decimation);
                lanes.setLiveDriveGain (fuzzDriveGain (mode, 1.0f));

                // The test does not clear the windows between types, so the grid sums are checked
                // over a growing run of silent steps.
                for (int step = 0; step < 500; ++step)
                {
                    lanes.step (0.0f, true, 0.0f, 0.0f, decimation);
                }

                lanes.moveLiveSlowTowardsWindow (1.0, 1.0);

                for (int m = 0; m < 3; ++m)
                {
                    for (int i = 0; i < 6; ++i)
                    {
                        EXPECT_TRUE (isSilent (lanes.gridWindow (m, i)))
                            << simdTargetName (target) << " at " << rate << " Hz, type " << m << ", grid point " << i;
                    }
                }

                for (const auto& e : { lanes.livePreSlow(), lanes.livePostSlow() })
                    EXPECT_TRUE (isSilent (e))
                        << simdTargetName (target) << " at " << rate << " Hz, live type " << (int) mode;
            }
        }
    }
}

namespace
{
    // The estimator between a stand-in fuzz and the dry input, as the
    // pipeline drives it, with the settings moving the way a player moves
    // them: fuzz and tone steps, type switches, the input EQ switched on
    // and off with its fade while it has gain (so the live probes run).
    struct EstimatorRender
    {
        // All three hold one entry per input sample, so the same index in two renders means the
        // same moment.
        std::vector<double> gainDb;
        std::vector<float> makeup;
        std::vector<char> calibrated;
    };

    // Renders one signal at the full rate, without decimation. All settings derive from the
    // sample's time, so two renders with the same rate and signal differ only in the instruction
    // set.
    EstimatorRender renderEstimator (double rate, SimdTarget target, const std::vector<float>& signal)
    {
        juce::ScopedNoDenormals noDenormals;
        // Declared before the estimator so that the forcing covers its construction, its prepare
        // and every sample, and ends only after it is destroyed.
        const ForcedTarget forced (target);
        PerSampleAutoGainEstimator estimator;
        estimator.prepare (rate);

        EstimatorRender render;
        const auto numSamples = (long) signal.size();
        float eqFade = 0.0f;
        bool eqWasOn = false;

        for (long n = 0; n < numSamples; ++n)
        {
            const auto t = (double) n / rate;
            const auto mode = (int) (t / 2.0) % 3;
            // Fuzz steps every second, tone every 0.7 s and the EQ every 0.8 s, so the changes
            // mostly fall at different moments and meet in varying combinations.
            const auto fuzz = std::fmod (t, 2.0) < 1.0 ? 0.3f : 0.85f;
            const auto tone = std::fmod (t, 1.4) < 0.7 ? 0.5f : 0.8f;
            const auto theta = 1.5707964f * std::pow (tone, 1.32f);
            const auto eqOn = std::fmod (t, 1.6) > 0.8;

            // The pipeline tells of EQ changes once per block.
            if (n % 256 == 0 && eqOn != eqWasOn)
            {
                estimator.noteInputEqChange (eqOn);
                eqWasOn = eqOn;
            }

            // Moves by 1 / (0.1 * rate) per sample, 1/4800 at 48 kHz, so a full fade takes 0.1 s.
            // It follows the switch at once and can start up to 255 samples before the estimator
            // is told at the next block.
            eqFade = std::clamp (eqFade + (eqOn ? 1.0f : -1.0f) / (float) (0.1 * rate), 0.0f, 1.0f);

            const auto x = signal[(size_t) n];
            const auto equalised = 1.6f * x;
            // Blends plain and equalised input: halfway through the fade the fuzz sees 1.3 times
            // x.
            const auto fuzzInput = x + (equalised - x) * eqFade;
            const float dry[2] { x, 0.8f * x };
            const auto toy = 0.4f * std::tanh (12.0f * fuzzInput);
            const float wet[2] { toy, 0.9f * toy };

            // The analysis comes before processSample for the same sample, and the gain and
            // calibration state are read after it.
            estimator.addInputAnalysis (x, equalised, eqFade, t > 0.5);
            render.makeup.push_back (estimator.processSample (dry, wet, fuzzInput, 2, mode, fuzz,
                                                              0.75f * std::cos (theta), 3.0f * std::sin (theta)));
            render.gainDb.push_back (estimator.getGainDb());
            render.calibrated.push_back (estimator.isCalibrated() ? 1 : 0);
        }

        return render;
    }
}

TEST (ProbeLanes, EstimatorGainFollowsTheReferenceWithinAHundredthOfADecibel)
{
    for (const auto rate : testRates)
    {
        const auto signal = makeTestSignal (rate, 6.0);
        const auto reference = renderEstimator (rate, SimdTarget::reference, signal);
        // Without this a gain that never moved would agree on every target and prove nothing.
        ASSERT_GT (*std::max_element (reference.gainDb.begin(), reference.gainDb.end())
                     - *std::min_element (reference.gainDb.begin(), reference.gainDb.end()), 6.0)
            << "the render must move the gain";

        for (const auto target : fastSimdTargets())
        {
            const auto fast = renderEstimator (rate, target, signal);
            double worstDb = 0.0, worstMakeup = 0.0;

            for (size_t n = 0; n < reference.gainDb.size(); ++n)
            {
                worstDb = std::max (worstDb, std::abs (fast.gainDb[n] - reference.gainDb[n]));
                worstMakeup = std::max (worstMakeup, (double) std::abs (fast.makeup[n] / reference.makeup[n] - 1.0f));
            }

            // Measured: below 2e-6 dB.
            EXPECT_LT (worstDb, 0.01) << simdTargetName (target) << " at " << rate << " Hz";
            // This is the same 0.01 dB expressed as a ratio: 10^(0.01 / 20) - 1 is about 0.00115.
            EXPECT_LT (worstMakeup, 0.00115) << simdTargetName (target) << " at " << rate << " Hz";
            // Calibration has no tolerance: the flags must change on exactly the same sample as in
            // the reference.
            EXPECT_TRUE (fast.calibrated == reference.calibrated) << simdTargetName (target) << " at " << rate << " Hz";
        }
    }
}

// One second of digital silence must leave the estimator at its uncalibrated gain of exactly -12
// dB, without drift.
TEST (ProbeLanes, SilenceKeepsTheEstimatorUncalibratedOnEveryTarget)
{
    for (const auto target : fastSimdTargets())
    {
        const ForcedTarget forced (target);
        PerSampleAutoGainEstimator estimator;
        estimator.prepare (48000.0);
        const float zeros[2] {};
        float makeup = 0.0f;

        for (int i = 0; i < 48000; ++i)
        {
            estimator.addInputAnalysis (0.0f, 0.0f, 1.0f, true);
            // Type 2 at full fuzz, with the weights 0 and 3 that belong to tone 1.
            makeup = estimator.processSample (zeros, zeros, 0.0f, 2, 2, 1.0f, 0.0f, 3.0f);
        }

        EXPECT_FALSE (estimator.isCalibrated()) << simdTargetName (target);
        EXPECT_EQ (estimator.getGainDb(), -12.0) << simdTargetName (target);
        // -12 dB as an amplitude is 10^(-12 / 20), about 0.251. Only the makeup of the last sample
        // is checked.
        EXPECT_NEAR (makeup, std::pow (10.0f, -0.6f), 1.0e-6f) << simdTargetName (target);
    }
}
