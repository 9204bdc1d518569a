#include "dsp/fuzz/FuzzStage.h"
#include "tests/unit/FastSimdTargets.h"
#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The fast kernels cut each call into chunks and the chunks into pipelined
// steps, with the passes of neighbouring steps run together. Fed one sample
// per call, nothing overlaps: every pass runs alone, in order. Any other cut
// of the same signal must give the very same samples and states.
namespace
{
    constexpr double oversampledRate = 96000.0;
    constexpr int signalLength = 6000;

    // Call lengths, cycled through until the signal ends: around the step
    // (32), the register widths (4, 8, 16) and the chunk (256), one to three
    // chunks plus a remainder, and mixtures so that a call starts anywhere.
    const std::vector<std::vector<int>> cuts = {
        { 1 },   // each pass alone: the run the others are compared with
        { 3 }, { 17 }, { 31 }, { 32 }, { 33 }, { 74 }, { 255 }, { 256 }, { 257 },
        { 529 }, { 800 }, { 1024 }, { signalLength },
        { 37, 256, 5, 513, 64, 1, 300 },
    };

    struct Run
    {
        juce::AudioBuffer<float> output;
        std::array<FuzzModel, 2> models;
    };

    Run runCut (SimdTarget target, FuzzMode mode, int numChannels, const std::vector<int>& lengths)
    {
        FuzzStage stage;
        stage.setSimdTarget (target);
        stage.resetFuzzModels (mode, oversampledRate);

        // The drive glides for the first third, so it changes inside steps
        // and chunks, then settles.
        ParameterRamp drive;
        snapRamp (drive, oversampledRate, 0.02, 0.2f);
        drive.setTargetValue (1.0f);

        Run run { makePluckedSignal (numChannels, signalLength, oversampledRate, 0.7f, 5), {} };

        // A loud burst and digital silence near the end.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 4000; i < signalLength; ++i)
                run.output.setSample (c, i, i < 4400 ? (c == 0 ? 1.5f : -1.2f) : 0.0f);

        for (int start = 0, n = 0; start < signalLength; ++n)
        {
            const auto length = std::min (lengths[(size_t) n % lengths.size()], signalLength - start);
            juce::dsp::AudioBlock<float> block (run.output.getArrayOfWritePointers(), (size_t) numChannels,
                                                (size_t) start, (size_t) length);
            stage.process (block, numChannels, drive, mode);
            start += length;
        }

        run.models = stage.fuzzModels;
        return run;
    }

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    ::testing::AssertionResult sameStates (const FuzzModel& a, const FuzzModel& b)
    {
        const struct { const char* name; float FuzzModel::*field; } fields[] = {
            { "inputLowState", &FuzzModel::inputLowState }, { "biasState", &FuzzModel::biasState },
            { "outputLowState", &FuzzModel::outputLowState }, { "dcOffset", &FuzzModel::dcOffset },
            { "presenceOffset", &FuzzModel::presenceOffset }, { "biasEnvelope", &FuzzModel::biasEnvelope },
            { "levelEnvelope", &FuzzModel::levelEnvelope },
        };

        for (const auto& f : fields)
            if (! sameBits (a.*f.field, b.*f.field))
                return ::testing::AssertionFailure() << f.name << " " << a.*f.field << " vs " << b.*f.field;

        return ::testing::AssertionSuccess();
    }
}

TEST (FuzzStageBlocks, EveryCutGivesTheSamplesOfOneSampleCalls)
{
    const auto targets = fastSimdTargets();
    ASSERT_FALSE (targets.empty());

    for (const auto target : targets)
        for (const auto mode : { FuzzMode::Germanium, FuzzMode::Silicon, FuzzMode::Tube })
            for (const auto numChannels : { 1, 2 })
            {
                const auto single = runCut (target, mode, numChannels, cuts.front());
                ASSERT_GT (single.output.getMagnitude (0, signalLength), 0.1f);

                for (size_t k = 1; k < cuts.size(); ++k)
                {
                    const auto where = ::testing::Message() << simdTargetName (target) << ", mode " << (int) mode
                                                            << ", " << numChannels << " channels, cut " << k;
                    const auto cut = runCut (target, mode, numChannels, cuts[k]);
                    int firstDifference = -1;

                    for (int c = 0; c < numChannels && firstDifference < 0; ++c)
                        for (int i = 0; i < signalLength; ++i)
                            if (! sameBits (cut.output.getSample (c, i), single.output.getSample (c, i)))
                            {
                                firstDifference = i;
                                break;
                            }

                    EXPECT_EQ (firstDifference, -1) << where;

                    for (int c = 0; c < 2; ++c)
                        EXPECT_TRUE (sameStates (cut.models[(size_t) c], single.models[(size_t) c]))
                            << where << ", model " << c;
                }
            }
}
