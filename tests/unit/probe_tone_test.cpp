#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/autogain/LoudnessProbe.h"
#include "dsp/autogain/ProbeLanes.h"
#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/tone/ToneControl.h"
#include "tests/unit/FastSimdTargets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

// The auto gain predicts how loud the toned fuzz is from probes that carry
// their own copy of the tone filters: they must hear the tone the listener
// hears, at every rate a probe runs at and for every tone setting.

TEST (ProbeTone, ProbeEnergiesMatchTheToneControlsOutput)
{
    struct Case
    {
        FuzzMode mode;
        double rate;
        float fuzz;
    };

    const Case cases[] = {
        { FuzzMode::Germanium, 22050.0, 0.4f },
        { FuzzMode::Silicon, 24000.0, 0.8f },
        { FuzzMode::Tube, 32000.0, 1.0f },
        { FuzzMode::Germanium, 48000.0, 0.1f },
    };

    for (const auto& c : cases)
    {
        for (const auto tone : { 0.0f, 0.25f, 0.5f, 0.8f, 1.0f })
        {
            const auto drive = fuzzDriveGain (c.mode, c.fuzz);
            LoudnessProbe probe;
            probe.prepare (c.mode, c.rate);
            probe.driveGain = drive;

            // The listener's path: the same model, then the tone control,
            // then the same K-weighting the probe applies to its branches.
            FuzzModel model;
            model.prepare (c.mode, c.rate);
            ToneControl toneControl;
            toneControl.prepare (c.rate);
            toneControl.beginSubBlock();
            toneControl.setTone (tone);
            KWeightingFilter weighting;
            weighting.prepare (c.rate);

            juce::Random random (5);
            double listened = 0.0;

            for (int i = 0; i < (int) (0.5 * c.rate); ++i)
            {
                // Plucked-like bursts of noise with an 80 Hz fundamental.
                const auto t = (double) i / c.rate;
                const auto x = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 80.0 * t)
                                        + 0.1 * (random.nextDouble() * 2.0 - 1.0)) * (float) std::exp (-3.0 * t);
                probe.step (x, 1);
                const auto k = weighting.processSample (toneControl.processSample (0, model.processSample (x, drive)));
                listened += k * k;
            }

            const auto predicted = probe.window.toned (toneControl.toneLowWeight, toneControl.toneHighWeight);
            EXPECT_NEAR (predicted / listened, 1.0, 1.0e-4)
                << "mode " << (int) c.mode << " at " << c.rate << " Hz, tone " << tone;
        }
    }
}

// The lanes and the scalar probes take the corners from the tone control:
// the coefficients have the very bits of a one-pole at 650 and 1300 Hz.
TEST (ProbeTone, EveryProbeFormUsesTheToneControlsCorners)
{
    for (const auto rate : { 22050.0, 24000.0, 44100.0, 48000.0, 96000.0 })
    {
        const auto expectedDark = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 650.0 / rate);
        const auto expectedBright = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1300.0 / rate);

        ToneControl toneControl;
        toneControl.prepare (rate);
        EXPECT_EQ (toneControl.toneLowCoeff, expectedDark) << rate;
        EXPECT_EQ (toneControl.toneHighCoeff, expectedBright) << rate;

        LoudnessProbe probe;
        probe.prepare (FuzzMode::Tube, rate);
        EXPECT_EQ (probe.toneLowCoeff, expectedDark) << rate;
        EXPECT_EQ (probe.toneHighCoeff, expectedBright) << rate;

        for (const auto target : fastSimdTargets())
        {
            GridProbeLanes lanes;
            prepareProbeLanes (lanes, FuzzMode::Silicon, rate, *probeLaneKernelsFor (target));
            EXPECT_EQ (lanes.settings.toneLowCoeff, expectedDark) << simdTargetName (target) << " " << rate;
            EXPECT_EQ (lanes.settings.toneHighCoeff, expectedBright) << simdTargetName (target) << " " << rate;
        }
    }
}

// The vector Germanium second stage divides by a stored tanh (1.8), the
// scalar one by std::tanh: the stored value is that float.
TEST (FuzzConstants, StoredTanhOfTheSecondDriveIsTheNearestFloat)
{
    EXPECT_EQ (FuzzConstants::tanhOfGermaniumSecondDrive,
               (float) std::tanh ((double) FuzzConstants::germaniumSecondDrive));
}
