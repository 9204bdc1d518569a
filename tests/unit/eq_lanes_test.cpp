#include "tests/unit/ParameterEq.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"
#include "tests/unit/FastSimdTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The settled EQ over whole blocks, on the reference block form and every
// vector target this machine runs, against the same EQ driven sample by
// sample through equalise(): every output sample and every filter state and
// history bit for bit, across calls of awkward lengths, for mono and stereo.
namespace
{
    struct Setting
    {
        const char* name;
        double rate;
        float lowGain, lowFreq, midGain, midFreq, midQ, highGain, highFreq, level;
    };

    // Boosts, cuts, both ends of the mid Q, and corners at or past 0.45 of
    // the rate (capped there).
    const Setting settings[] = {
        { "boosts", 48000.0, 12.0f, 120.0f, 9.0f, 1000.0f, 0.8f, 15.0f, 4000.0f, 3.0f },
        { "cuts", 44100.0, -15.0f, 500.0f, -12.0f, 200.0f, 4.0f, -15.0f, 16000.0f, -6.0f },
        { "narrow mid boost, low corners", 96000.0, 15.0f, 30.0f, 15.0f, 300.0f, 4.0f, -3.0f, 1000.0f, 0.0f },
        { "wide mid cut", 48000.0, -6.0f, 250.0f, -15.0f, 2500.0f, 0.4f, 6.0f, 8000.0f, -15.0f },
        { "high shelf near the cap", 32000.0, 3.0f, 80.0f, -4.0f, 3000.0f, 1.5f, 15.0f, 14300.0f, 1.0f },
        { "mid and high past the cap", 11025.0, -9.0f, 400.0f, 12.0f, 5000.0f, 0.4f, -12.0f, 16000.0f, 2.0f },
        { "flat", 44100.0, 0.0f, 120.0f, 0.0f, 1000.0f, 0.8f, 0.0f, 4000.0f, 0.0f },
    };

    // The filling and draining of the lanes at every short length, and a
    // long block; read in order, then again backwards.
    const int blockLengths[] = { 1, 2, 3, 4, 5, 6, 64, 4097, 1, 1, 3, 2, 5 };

    std::uint32_t bitsOf (float x) { std::uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    std::uint64_t bitsOf (double x) { std::uint64_t b; std::memcpy (&b, &x, sizeof b); return b; }

    class EqLanes : public ::testing::Test
    {
    protected:
        void set (const char* suffix, float value)
        {
            auto* parameter = processor.parameterState.getParameter (juce::String (ParameterIds::inputEqPrefix) + suffix);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        void apply (const Setting& s)
        {
            namespace ids = ParameterIds;
            set (ids::lowGain, s.lowGain);
            set (ids::lowFreq, s.lowFreq);
            set (ids::midGain, s.midGain);
            set (ids::midFreq, s.midFreq);
            set (ids::midQ, s.midQ);
            set (ids::highGain, s.highGain);
            set (ids::highFreq, s.highFreq);
            set (ids::level, s.level);
        }

        // A decaying chord with noise, a different one per channel, then
        // digital silence long enough for the filters to decay.
        static std::vector<float> signal (int channel, int numSamples, double rate)
        {
            juce::Random random (17 + channel);
            std::vector<float> s ((size_t) numSamples, 0.0f);

            for (int i = 0; i < std::min (numSamples, (int) (rate * 0.5)); ++i)
            {
                const auto t = (double) i / rate;
                double v = 0.0;

                for (const auto f : { 82.4, 196.0, 329.6, 2637.0 })
                    v += std::sin (juce::MathConstants<double>::twoPi * f * (1.0 + 0.01 * channel) * t);

                s[(size_t) i] = (float) (0.2 * v * std::exp (-t * 3.0)) + 0.05f * (random.nextFloat() - 0.5f);
            }

            return s;
        }

        // The per-sample path both EQs share while something glides.
        static void glideTogether (ParameterEq& plain, ParameterEq& lanes, int numChannels)
        {
            plain.pollParameters();
            lanes.pollParameters();

            for (int i = 0; i < 100000 && ! (plain.isSettled() && lanes.isSettled()); ++i)
            {
                plain.advance();
                lanes.advance();

                for (int c = 0; c < numChannels; ++c)
                {
                    const auto x = 0.3f * (float) std::sin (0.01 * i + c);
                    plain.processSample (c, x);
                    lanes.processSample (c, x);
                }
            }

            ASSERT_TRUE (plain.isSettled() && lanes.isSettled());
        }

        // Every band of both channels: states and history, bit for bit.
        static ::testing::AssertionResult sameStates (const ThreeBandEq& plain, const ThreeBandEq& lanes)
        {
            for (int band = 0; band < ThreeBandEq::numBands; ++band)
            {
                for (int c = 0; c < ThreeBandEq::numChannels; ++c)
                {
                    const auto& p = plain.getFilter (band, c);
                    const auto& l = lanes.getFilter (band, c);
                    const char* differing = bitsOf (p.s1) != bitsOf (l.s1) ? "s1"
                                          : bitsOf (p.s2) != bitsOf (l.s2) ? "s2"
                                          : bitsOf (p.x1) != bitsOf (l.x1) ? "x1"
                                          : bitsOf (p.x2) != bitsOf (l.x2) ? "x2"
                                          : bitsOf (p.y1) != bitsOf (l.y1) ? "y1"
                                          : bitsOf (p.y2) != bitsOf (l.y2) ? "y2"
                                          : nullptr;

                    if (differing != nullptr)
                        return ::testing::AssertionFailure() << "band " << band << ", channel " << c << ": " << differing
                                                             << " differs";
                }
            }

            return ::testing::AssertionSuccess();
        }

        // Runs both EQs over the signal in the given block lengths (repeated
        // until it ends) and compares after every call. Returns the number
        // of samples that differed.
        static int runBlocks (ParameterEq& plain, ParameterEq& lanes, std::vector<std::vector<float>>& input,
                              int numChannels, bool backwards)
        {
            const auto numSamples = (int) input[0].size();
            const auto numLengths = (int) std::size (blockLengths);
            int differences = 0;

            for (int start = 0, k = 0; start < numSamples; ++k)
            {
                const auto index = backwards ? numLengths - 1 - k % numLengths : k % numLengths;
                const auto length = std::min (blockLengths[index], numSamples - start);
                std::vector<float> expected[2];
                float* block[2] {};

                for (int c = 0; c < numChannels; ++c)
                {
                    block[c] = input[(size_t) c].data() + start;

                    for (int i = 0; i < length; ++i)
                        expected[c].push_back (plain.equalise (c, block[c][i]));
                }

                lanes.equaliseSettled (block, numChannels, length);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < length; ++i)
                        if (bitsOf (expected[c][(size_t) i]) != bitsOf (block[c][i]) && differences++ < 5)
                            ADD_FAILURE() << "channel " << c << ", sample " << start + i << ": "
                                          << expected[c][(size_t) i] << " per sample, " << block[c][i] << " in lanes";

                const auto states = sameStates (plain, lanes);
                EXPECT_TRUE (states) << "after the block of " << length << " at " << start;

                if (differences > 0 || ! states)
                    return differences + 1;

                start += length;
            }

            return differences;
        }

        RudoZedProcessor processor;
    };
}

TEST_F (EqLanes, BlocksMatchThePerSampleCascadeBitForBit)
{
    std::vector<SimdTarget> targets { SimdTarget::reference };

    for (const auto t : fastSimdTargets())
        targets.push_back (t);

    for (const auto& setting : settings)
    {
        apply (setting);

        for (const auto target : targets)
        {
            for (const auto numChannels : { 1, 2 })
            {
                // With denormals flushed, as on the audio thread, and without.
                for (const auto flushDenormals : { true, false })
                {
                    SCOPED_TRACE (std::string (setting.name) + ", " + simdTargetName (target) + ", "
                                  + (numChannels == 1 ? "mono" : "stereo")
                                  + (flushDenormals ? ", denormals flushed" : ", denormals kept"));
                    juce::ScopedNoDenormals noDenormals;

                    if (! flushDenormals)
                        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

                    ParameterEq plain, lanes;
                    plain.attach (processor.parameterState, ParameterIds::inputEqPrefix);
                    lanes.attach (processor.parameterState, ParameterIds::inputEqPrefix);
                    lanes.setSimdTarget (target);
                    plain.prepare (setting.rate);
                    lanes.prepare (setting.rate);
                    ASSERT_TRUE (plain.isSettled() && lanes.isSettled());

                    const auto numSamples = (int) (setting.rate * 5.0);
                    std::vector<std::vector<float>> input;

                    for (int c = 0; c < numChannels; ++c)
                        input.push_back (signal (c, numSamples, setting.rate));

                    EXPECT_EQ (runBlocks (plain, lanes, input, numChannels, false), 0);

                    // The signal ends in long silence. Where the plain form has
                    // decayed to exactly 0 (with denormals flushed it mostly
                    // does; a few low corners keep a tiny float limit cycle),
                    // the lanes' output must be exactly 0 as well.
                    for (int c = 0; c < numChannels; ++c)
                    {
                        auto plainAtRest = true;

                        for (int band = 0; band < ThreeBandEq::numBands; ++band)
                            plainAtRest = plainAtRest && (bitsOf (plain.getFilter (band, c).s1) | bitsOf (plain.getFilter (band, c).s2)) == 0;

                        if (plainAtRest)
                        {
                            EXPECT_EQ (bitsOf (input[(size_t) c].back()), bitsOf (0.0f)) << "channel " << c;
                        }
                    }

                    // States carried on through a glide (the double form
                    // hands over its history) and back to blocks.
                    set (ParameterIds::midGain, setting.midGain > 0.0f ? -3.0f : 3.0f);
                    glideTogether (plain, lanes, numChannels);
                    EXPECT_TRUE (sameStates (plain, lanes));

                    for (int c = 0; c < numChannels; ++c)
                        input[(size_t) c] = signal (c + 2, numSamples / 8, setting.rate);

                    EXPECT_EQ (runBlocks (plain, lanes, input, numChannels, true), 0);
                    set (ParameterIds::midGain, setting.midGain);

                    if (HasFailure())
                        return;
                }
            }
        }
    }
}
