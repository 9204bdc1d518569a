/*
 * Shows bit equality in two steps. First runCase sends one signal, cut into blocks by a Schedule,
 * through PolyphaseOversampler and JUCE, and compares the oversampled block after the way up and
 * the host block after the way down. The kernel test then holds each target against the scalar
 * kernels for further filter lengths. Filter states run on from block to block in both, so an
 * error in a state may show up only in a later block, which is why block lengths vary and the
 * states are compared as well.
 */
#include "dsp/oversampling/PolyphaseOversampler.h"
#include "dsp/simd/SimdTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// PolyphaseOversampler against a real juce::dsp::Oversampling<float> built
// with the plug-in's arguments (two half-band polyphase IIR stages, maximum
// quality, no integer latency), float bits compared, on every kernel target
// this machine runs. Neither snaps its filter states to zero at the end of a
// call (JUCE_DSP_ENABLE_SNAP_TO_ZERO is 0 in this build).
namespace
{
    // Both oversamplers are prepared for this length, so no schedule may hold a longer block.
    constexpr int maxBlock = 512;
    constexpr int totalSamples = 2100;

    // The 2 counts doubling stages, which makes the factor 4. initProcessing sizes the internal
    // buffers and has to run before the first block.
    std::unique_ptr<juce::dsp::Oversampling<float>> makeJuce (int numChannels)
    {
        auto juceOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        juceOversampler->initProcessing ((size_t) maxBlock);
        return juceOversampler;
    }

    // Comparing bits is stricter than ==, which takes 0 and -0 as equal, and unlike == it accepts
    // two NaNs with the same bits. Copying with memcpy reads them without breaking the aliasing
    // rules.
    std::uint32_t bitsOf (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    }

    // The first sample whose bits differ, described; nothing if none.
    std::optional<std::string> firstDifference (const float* expected, const float* actual, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (bitsOf (expected[i]) != bitsOf (actual[i]))
            {
                std::ostringstream text;
                // Nine significant digits tell any two different floats apart, so a difference in
                // the last bit is visible in the message.
                text.precision (9);
                text << "sample " << i << ": expected " << expected[i] << ", got " << actual[i];
                return text.str();
            }
        }

        return std::nullopt;
    }

    enum class Signal { noise, square, impulse, denormal, silence };

    const char* nameOf (Signal s)
    {
        switch (s)
        {
            case Signal::noise:    return "noise";
            case Signal::square:   return "square";
            case Signal::impulse:  return "impulse";
            case Signal::denormal: return "denormal";
            case Signal::silence:  break;
        }

        return "silence";
    }

    // rate: 1 for host-rate input, 4 for what the fuzz hands back.
    std::vector<float> makeSignal (Signal kind, int channel, int numSamples, int rate)
    {
        std::vector<float> v ((size_t) numSamples, 0.0f);
        // Fixed seeds make a failure repeatable. They differ by channel and rate (27 and 28 at
        // rate 1, 57 and 58 at rate 4), so swapped channels cannot go unnoticed.
        juce::Random random (17 + channel + 10 * rate);

        for (int i = 0; i < numSamples; ++i)
        {
            switch (kind)
            {
                case Signal::noise:    v[(size_t) i] = random.nextFloat() * 2.0f - 1.0f; break;
                // Half a period is 37 host samples on channel 0 and 47 on channel 1. Multiplying
                // by the rate keeps the same length in time, 148 samples at rate 4.
                case Signal::square:   v[(size_t) i] = (i / (rate * (37 + 10 * channel))) % 2 == 0 ? 1.0f : -1.0f; break;
                case Signal::impulse:  v[(size_t) i] = i == rate * (5 + channel) || i == rate * (1500 + channel) ? 1.0f : 0.0f; break;
                // The smallest normal float is about 1.18e-38, so every nonzero value made here is
                // denormal.
                case Signal::denormal: v[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * 1.0e-38f; break;
                case Signal::silence:  break;
            }
        }

        return v;
    }

    // Sub-block lengths, repeated until the signal is used up.
    struct Schedule
    {
        const char* name;
        std::vector<int> lengths;
    };

    // The list is built once and lives until the program ends, so a Case can hold a pointer into
    // it.
    const std::vector<Schedule>& schedules()
    {
        // Lengths 1, 2, 3 and 7 are too short or too odd to fill vectors evenly, and 511 and 512
        // lie at the prepared maximum. The varying list adds up to 1576, so it starts over and the
        // last block is cut to the 4 samples that are left.
        static const std::vector<Schedule> all {
            { "1", { 1 } }, { "2", { 2 } }, { "3", { 3 } }, { "7", { 7 } }, { "64", { 64 } },
            { "511", { 511 } }, { "512", { 512 } },
            { "varying", { 1, 512, 7, 300, 2, 511, 64, 3, 129, 1, 1, 45 } },
        };
        return all;
    }

    // What runs between up and down: nothing (a round trip), or a signal of
    // its own written over the oversampled block, so the down path sees
    // input the up path did not make.
    enum class Between { roundTrip, ownDownInput };

    struct Case
    {
        SimdTarget target;
        int preparedChannels;
        bool alternateChannels;   // every other block on channel 0 only
        Signal signal;
        const Schedule* schedule;
        Between between;
        bool flushDenormals;
    };

    std::string describe (const Case& c)
    {
        std::ostringstream text;
        text << simdTargetName (c.target) << ", " << c.preparedChannels << " ch"
             << (c.alternateChannels ? " (alternating with 1)" : "") << ", " << nameOf (c.signal)
             << ", blocks " << c.schedule->name << ", "
             << (c.between == Between::roundTrip ? "round trip" : "own down input")
             << (c.flushDenormals ? ", denormals flushed" : "");
        return text.str();
    }

    // Runs one case through both oversamplers, resetting both halfway;
    // returns the first difference, if any.
    std::optional<std::string> runCase (const Case& c, bool& allOutputZero)
    {
        // The optional lets a scoped guard depend on a flag: once emplaced it covers both
        // oversamplers until the function returns, then restores the floating-point mode.
        std::optional<juce::ScopedNoDenormals> noDenormals;

        if (c.flushDenormals)
            noDenormals.emplace();

        // With alternating channel counts each channel has a JUCE oversampler
        // of its own, channel 1's run only on the blocks that give it.
        std::vector<std::unique_ptr<juce::dsp::Oversampling<float>>> references;

        if (c.alternateChannels)
            for (int ch = 0; ch < c.preparedChannels; ++ch)
                references.push_back (makeJuce (1));
        else
            references.push_back (makeJuce (c.preparedChannels));

        PolyphaseOversampler ours;
        ours.prepare (c.preparedChannels, maxBlock, c.target);

        std::vector<std::vector<float>> input, downInput;

        for (int ch = 0; ch < c.preparedChannels; ++ch)
        {
            input.push_back (makeSignal (c.signal, ch, totalSamples, 1));
            downInput.push_back (makeSignal (c.signal, ch, 4 * totalSamples, 4));
        }

        // Both start as copies of the input and are processed in place, so each block of input is
        // replaced by its output.
        std::vector<std::vector<float>> juceOut (input), oursOut (input);
        allOutputZero = true;
        bool wasReset = false;
        int block = 0;

        for (int start = 0; start < totalSamples; ++block)
        {
            const auto& lengths = c.schedule->lengths;
            // The last block is cut so that it ends exactly at totalSamples.
            const auto n = std::min (lengths[(size_t) block % lengths.size()], totalSamples - start);
            const auto numChannels = c.alternateChannels && block % 2 == 1 ? 1 : c.preparedChannels;

            // Waits for a block boundary: with blocks of 512 the starts are 0, 512, 1024 and 1536,
            // so the reset comes at 1536 and not at 1050.
            if (! wasReset && start >= totalSamples / 2)
            {
                for (auto& reference : references)
                    reference->reset();

                ours.reset();
                wasReset = true;
            }

            // Room for two channels, the most a case prepares. The JUCE blocks below refer to this
            // pointer array, so it has to outlive the calls.
            float* juceChannels[2] {};
            float* oursChannels[2] {};

            for (int ch = 0; ch < numChannels; ++ch)
            {
                juceChannels[ch] = juceOut[(size_t) ch].data() + start;
                oursChannels[ch] = oursOut[(size_t) ch].data() + start;
            }

            // Each JUCE call: its object, its first channel, its channel count.
            struct Call
            {
                juce::dsp::Oversampling<float>* oversampler;
                int firstChannel, numChannels;
                juce::dsp::AudioBlock<float> host, up;
            };

            std::vector<Call> calls;

            if (c.alternateChannels)
                for (int ch = 0; ch < numChannels; ++ch)
                    calls.push_back ({ references[(size_t) ch].get(), ch, 1, {}, {} });
            else
                calls.push_back ({ references[0].get(), 0, numChannels, {}, {} });

            for (auto& call : calls)
            {
                call.host = { juceChannels + call.firstChannel, (size_t) call.numChannels, (size_t) n };
                // The returned block is a view of the oversampler's own buffer. What is written
                // there later is what the down call reads, which is how ownDownInput gets in.
                call.up = call.oversampler->processSamplesUp (call.host);
            }

            auto oursUp = ours.processSamplesUp (oursChannels, numChannels, n);

            // Checked before the channel pointers are used, as a smaller block would make the
            // comparison read past its end.
            if (oursUp.getNumChannels() != (size_t) numChannels || oursUp.getNumSamples() != (size_t) (4 * n))
                return "oversampled block of the wrong size at block " + std::to_string (block);

            for (const auto& call : calls)
            {
                for (int k = 0; k < call.numChannels; ++k)
                {
                    const auto ch = call.firstChannel + k;
                    auto* juceUp = call.up.getChannelPointer ((size_t) k);
                    auto* oursUpChannel = oursUp.getChannelPointer ((size_t) ch);

                    // Compared before the block may be overwritten. From here on both down paths
                    // have identical input, so a later difference comes from the down path or its
                    // states.
                    if (auto d = firstDifference (juceUp, oursUpChannel, 4 * n))
                        return "up, block " + std::to_string (block) + ", channel " + std::to_string (ch) + ", " + *d;

                    if (c.between == Between::ownDownInput)
                    {
                        // The down input runs at four times the rate, so host sample start
                        // corresponds to 4 * start.
                        const auto* own = downInput[(size_t) ch].data() + 4 * start;
                        std::copy (own, own + 4 * n, juceUp);
                        std::copy (own, own + 4 * n, oursUpChannel);
                    }
                }
            }

            for (auto& call : calls)
                call.oversampler->processSamplesDown (call.host);

            ours.processSamplesDown (oursChannels, numChannels, n);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                if (auto d = firstDifference (juceChannels[ch], oursChannels[ch], n))
                    return "down, block " + std::to_string (block) + ", channel " + std::to_string (ch) + ", " + *d;

                // Collected over all blocks, and it asks for the bits of +0, so -0 counts as
                // nonzero.
                for (int i = 0; i < n; ++i)
                    allOutputZero = allOutputZero && bitsOf (oursChannels[ch][i]) == 0;
            }

            start += n;
        }

        return std::nullopt;
    }

    std::vector<SimdTarget> allTargets()
    {
        // supportedSimdTargets fills the array from the front and returns how many it wrote. The
        // two pointers then make the vector copy that range.
        SimdTarget all[4];
        return { all, all + supportedSimdTargets (all) };
    }
}

TEST (PolyphaseOversampler, MatchesJuceBitForBit)
{
    // Two channel counts, five signals, eight schedules and two down inputs make 160 cases for
    // each target.
    const Signal signals[] = { Signal::noise, Signal::square, Signal::impulse, Signal::denormal, Signal::silence };
    for (const auto target : allTargets())
        for (const int channels : { 1, 2 })
            for (const auto signal : signals)
                for (const auto& schedule : schedules())
                    for (const auto between : { Between::roundTrip, Between::ownDownInput })
                    {
                        const Case c { target, channels, false, signal, &schedule, between, false };
                        bool allZero = false;

                        if (const auto difference = runCase (c, allZero))
                        {
                            ADD_FAILURE() << describe (c) << ": " << *difference;
                        }
                        else if (signal == Signal::silence)
                        {
                            // Equality with JUCE alone does not say what silence gives; this adds
                            // that the output is zero.
                            EXPECT_TRUE (allZero) << describe (c);
                        }
                    }
}

// The plug-in's own conditions (denormals flushed), and a host that gives a
// stereo-prepared instance a mono block now and then: channel 1's filters
// then keep their state, as if that block had not been there for them.
TEST (PolyphaseOversampler, MatchesJuceWithFlushedDenormalsAndChangingChannels)
{
    const Signal signals[] = { Signal::noise, Signal::impulse, Signal::denormal };
    // These are the schedules of 1, of 7 and the varying one. When alternating, blocks of 1 change
    // the channel count after every sample.
    const Schedule* picked[] = { &schedules()[0], &schedules()[3], &schedules().back() };

    for (const auto target : allTargets())
        for (const auto signal : signals)
            for (const auto* schedule : picked)
                for (const bool alternate : { false, true })
                {
                    const Case c { target, 2, alternate, signal, schedule, Between::roundTrip, true };
                    bool allZero = false;

                    if (const auto difference = runCase (c, allZero))
                        ADD_FAILURE() << describe (c) << ": " << *difference;
                }
}

TEST (PolyphaseOversampler, LatencyIsJucesExactly)
{
    for (const int channels : { 1, 2 })
    {
        PolyphaseOversampler ours;
        ours.prepare (channels, maxBlock, SimdTarget::reference);
        // JUCE was built without integer latency, so the value keeps its fraction and is compared
        // by its bits, not rounded to samples.
        const auto expected = makeJuce (channels)->getLatencyInSamples();

        EXPECT_EQ (bitsOf (ours.getLatencyInSamples()), bitsOf (expected))
            << "ours " << ours.getLatencyInSamples() << ", JUCE " << expected;
    }
}

TEST (PolyphaseOversampler, UnpreparedIsInertAndPrepareStartsFromSilence)
{
    for (const auto target : allTargets())
    {
        PolyphaseOversampler ours;
        EXPECT_FALSE (ours.isPrepared());

        // Unprepared, as JUCE's: an empty block, and the buffer left alone.
        {
            std::vector<float> untouched (16, 0.25f);
            float* host[] { untouched.data() };
            EXPECT_EQ (ours.processSamplesUp (host, 1, 16).getNumSamples(), 0u);
            ours.processSamplesDown (host, 1, 16);
            EXPECT_EQ (untouched, std::vector<float> (16, 0.25f));
        }

        auto loud = makeSignal (Signal::noise, 0, 64, 1);
        std::vector<float> out (64);

        ours.prepare (1, 64, target);
        EXPECT_TRUE (ours.isPrepared());
        const float* in[] { loud.data() };
        // Up comes first because it produces the block that down reads; together they leave noise
        // in the filters of both directions.
        ours.processSamplesUp (in, 1, 64);
        float* outs[] { out.data() };
        ours.processSamplesDown (outs, 1, 64);

        // A second prepare, without reset(), must forget the noise.
        ours.prepare (1, 64, target);
        std::vector<float> silence (64, 0.0f);
        const float* quiet[] { silence.data() };
        const auto up = ours.processSamplesUp (quiet, 1, 64);
        ours.processSamplesDown (outs, 1, 64);

        // Exact zeros are required, since a remnant of the noise in any filter state would ring on
        // into these samples.
        for (int i = 0; i < 4 * 64; ++i)
            ASSERT_EQ (bitsOf (up.getSample (0, i)), 0u) << simdTargetName (target) << " up " << i;

        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (bitsOf (out[(size_t) i]), 0u) << simdTargetName (target) << " down " << i;
    }
}

// Filter lengths the maximum-quality designs do not have (the kernels then
// read their sections from memory, or unroll other lengths): each target's
// kernels against the scalar reference kernels, which the tests above tie
// to JUCE.
TEST (PolyphaseKernels, OtherFilterLengthsMatchTheScalarKernels)
{
    struct Lengths
    {
        int first, second;
        bool shortFirst, shortSecond;
    };

    // Covers a single section, long filters, and stages of different length in both orders. The
    // flags shorten one branch in either stage or in both.
    const Lengths table[] = { { 1, 1, false, true }, { 6, 7, true, false }, { 8, 5, false, true }, { 2, 8, true, true } };
    constexpr int n = 300;

    // Builds a filter with random coefficients from 0.05 up to 0.95, which stay below 1 in size so
    // that the all-pass sections are stable. With shortBranch the odd lanes end one section early.
    const auto makeFilter = [] (int sections, bool shortBranch, int seed)
    {
        HalfBandLanes filter;
        juce::Random random (seed);
        filter.sections = sections;

        for (int j = 0; j < sections; ++j)
            for (int lane = 0; lane < HalfBandLanes::lanes; ++lane)
                filter.alpha[j][lane] = shortBranch && j == sections - 1 && lane % 2 == 1 ? 0.0f
                                                                                          : 0.05f + 0.9f * random.nextFloat();

        // A lane mask for the last section: -1 has all bits set and 0 none. It is needed beside
        // the zero coefficient, as a first-order all-pass with coefficient 0 is still a delay of
        // one sample.
        for (int lane = 0; lane < HalfBandLanes::lanes; ++lane)
            filter.lastSectionLanes[lane] = shortBranch && lane % 2 == 1 ? 0 : -1;

        return filter;
    };

    // Long enough for the down kernels, which read 4 * n samples; the up kernels use the first n.
    const auto in0 = makeSignal (Signal::noise, 0, 4 * n, 1), in1 = makeSignal (Signal::noise, 1, 4 * n, 1);

    for (const auto target : allTargets())
    {
        for (const auto& lengths : table)
        {
            for (const bool stereo : { false, true })
            {
                // Filters 0 and 1 serve the way up, 2 and 3 the way down. Seeds 1 to 4 give them
                // different coefficients, so a mixed-up filter changes the output.
                std::array<HalfBandLanes, 4> expected { makeFilter (lengths.first, lengths.shortFirst, 1),
                                                        makeFilter (lengths.second, lengths.shortSecond, 2),
                                                        makeFilter (lengths.first, lengths.shortFirst, 3),
                                                        makeFilter (lengths.second, lengths.shortSecond, 4) };
                // A full copy, so both kernels begin with the same coefficients and states and
                // then change their own.
                auto actual = expected;
                std::vector<float> e0 (4 * n), e1 (4 * n), a0 (4 * n), a1 (4 * n);
                std::vector<float> d0 (n), d1 (n), b0 (n), b1 (n);
                const auto& reference = polyphaseKernelsFor (SimdTarget::reference);
                const auto& kernels = polyphaseKernelsFor (target);
                // A null second channel selects mono; its output pointers are null in that case
                // too.
                const auto* second = stereo ? in1.data() : nullptr;

                reference.up (expected[0], expected[1], in0.data(), second, e0.data(), stereo ? e1.data() : nullptr, n);
                kernels.up (actual[0], actual[1], in0.data(), second, a0.data(), stereo ? a1.data() : nullptr, n);
                // Down takes the filters in reverse, 3 before 2, because the stage at the highest
                // rate is undone first.
                reference.down (expected[3], expected[2], in0.data(), second, d0.data(), stereo ? d1.data() : nullptr, n);
                kernels.down (actual[3], actual[2], in0.data(), second, b0.data(), stereo ? b1.data() : nullptr, n);

                const auto where = std::string (simdTargetName (target)) + ", sections " + std::to_string (lengths.first)
                                   + "/" + std::to_string (lengths.second) + (stereo ? ", stereo" : ", mono");

                // In mono the counts for channel 1 are 0, so buffers that no kernel wrote are
                // skipped.
                for (const auto& [e, a, count, what] : { std::tuple { e0.data(), a0.data(), 4 * n, "up 0" },
                                                         std::tuple { e1.data(), a1.data(), stereo ? 4 * n : 0, "up 1" },
                                                         std::tuple { d0.data(), b0.data(), n, "down 0" },
                                                         std::tuple { d1.data(), b1.data(), stereo ? n : 0, "down 1" } })
                {
                    if (auto d = firstDifference (e, a, count))
                        ADD_FAILURE() << where << ", " << what << ": " << *d;
                }

                // The states carry on into the next block, so they must agree too.
                for (size_t f = 0; f < expected.size(); ++f)
                    for (int j = 0; j < expected[f].sections; ++j)
                        if (auto d = firstDifference (expected[f].state[j], actual[f].state[j], stereo ? 4 : 2))
                            ADD_FAILURE() << where << ", state of filter " << f << " section " << j << ": " << *d;

                // Filters 2 and 3 are the down filters. The delayed output is compared in lanes 0
                // and 2, one for each channel.
                for (const size_t f : { (size_t) 2, (size_t) 3 })
                    for (int lane = 0; lane < (stereo ? 4 : 2); lane += 2)
                        EXPECT_EQ (bitsOf (expected[f].delayed[lane]), bitsOf (actual[f].delayed[lane]))
                            << where << ", delayed output of filter " << f << " lane " << lane;
            }
        }
    }
}
