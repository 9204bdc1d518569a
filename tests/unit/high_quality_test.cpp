#include "tests/unit/PipelineHarness.h"
#include "dsp/fuzz/CurveAntiderivative.h"
#include "plugin/FuzzQuality.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// The quality setting of an instance: kept in the state tree, read by the
// chain, reported to the host as a latency.
namespace
{
    constexpr double rate = 48000.0;

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }

    juce::AudioBuffer<float> renderWith (const juce::var& quality, float mode, const juce::AudioBuffer<float>& input,
                                         int block = 512)
    {
        PipelineHarness harness;

        if (! quality.isVoid())
            harness.processor.parameterState.state.setProperty (StateProperties::quality, quality, nullptr);

        harness.set (ParameterIds::mode, mode);
        harness.set (ParameterIds::fuzz, 1.0f);
        harness.prepare (rate, block);
        return harness.render (input, block);
    }

    // The first quarter of a 2 s input, and the rest: a quality switch
    // falls between them.
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> splitAtAQuarter (const juce::AudioBuffer<float>& input)
    {
        const auto split = input.getNumSamples() / 4;
        juce::AudioBuffer<float> first (input.getNumChannels(), split);
        juce::AudioBuffer<float> second (input.getNumChannels(), input.getNumSamples() - split);

        for (int c = 0; c < input.getNumChannels(); ++c)
        {
            first.copyFrom (c, 0, input, c, 0, split);
            second.copyFrom (c, 0, input, c, split, second.getNumSamples());
        }

        return { first, second };
    }

    // The largest difference over the last third of what came after the
    // switch (every filter and envelope settled by then) against a render
    // of the whole input.
    float worstSettledDifference (const juce::AudioBuffer<float>& after, const juce::AudioBuffer<float>& whole)
    {
        const auto offset = whole.getNumSamples() - after.getNumSamples();
        float worst = 0.0f;

        for (int c = 0; c < after.getNumChannels(); ++c)
            for (int i = after.getNumSamples() * 2 / 3; i < after.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (after.getSample (c, i) - whole.getSample (c, offset + i)));

        return worst;
    }
}

// The standard chain is what runs unless the state says "high": an absent
// property, "standard" and anything unreadable give the same bits.
TEST (Quality, StandardUnlessTheStateSaysHigh)
{
    const auto input = makePluckedSignal (2, 24000, rate, 0.6f);
    const juce::var readings[] = { juce::var ("standard"), juce::var ("High"), juce::var (1), juce::var (1.0),
                                   juce::var ("high "), juce::var ("") };

    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        const auto standard = renderWith ({}, mode, input);
        const auto high = renderWith ("high", mode, input);
        EXPECT_FALSE (sameBits (standard, high)) << "mode " << mode;

        for (const auto& value : readings)
            EXPECT_TRUE (sameBits (standard, renderWith (value, mode, input)))
                << "mode " << mode << ", quality " << value.toString();
    }
}

TEST (Quality, HighIsSilentInSilenceAndLinesUpWithTheDryPath)
{
    for (const float mode : { 0.0f, 1.0f, 2.0f })
    {
        juce::AudioBuffer<float> silence (2, 9600);
        silence.clear();
        const auto out = renderWith ("high", mode, silence);
        EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f) << "mode " << mode;
        EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f) << "mode " << mode;
    }

    // Bypassed, the output is the input delayed by exactly the latency the
    // host is told, in either quality.
    for (const char* quality : { "standard", "high" })
    {
        PipelineHarness harness;
        harness.processor.parameterState.state.setProperty (StateProperties::quality, quality, nullptr);
        harness.set (ParameterIds::bypass, 1.0f);
        harness.prepare (rate, 256);
        const auto latency = harness.processor.getLatencySamples();
        const auto input = makePluckedSignal (1, 4000, rate, 0.5f);
        juce::AudioBuffer<float> stereo (2, 4000);
        stereo.copyFrom (0, 0, input, 0, 0, 4000);
        stereo.copyFrom (1, 0, input, 0, 0, 4000);
        const auto out = harness.render (stereo, 256);

        for (int i = latency; i < 4000; ++i)
            ASSERT_EQ (out.getSample (0, i), input.getSample (0, i - latency)) << quality << " at " << i;
    }
}

// A change of quality tells the host the new latency at once; the audio
// follows after the wet path has faded out, and from there on it is the
// new quality's.
TEST (Quality, ChangingItReportsTheLatencyAndSwitchesTheSound)
{
    PipelineHarness standardOnly, highFromStart, switched;
    setQuality (highFromStart.processor.parameterState.state, FuzzQuality::high);

    for (auto* h : { &standardOnly, &highFromStart, &switched })
    {
        // The auto gain's slow averages would carry the standard sound's
        // history on: off here.
        h->set (ParameterIds::autogain, 0.0f);
        h->set (ParameterIds::fuzz, 1.0f);
        h->set (ParameterIds::mode, 1.0f);
        h->prepare (rate, 480);
    }

    const auto standardLatency = standardOnly.processor.getLatencySamples();
    const auto highLatency = highFromStart.processor.getLatencySamples();
    EXPECT_GT (highLatency, standardLatency);
    EXPECT_LE (highLatency, 64);

    const auto input = makePluckedSignal (2, 96000, rate, 0.6f);
    const auto [first, second] = splitAtAQuarter (input);

    switched.render (first, 480);
    setQuality (switched.processor.parameterState.state, FuzzQuality::high);
    EXPECT_EQ (switched.processor.getLatencySamples(), highLatency);

    const auto after = switched.render (second, 480);

    // The tail, once every filter and envelope has settled, is the high
    // quality's: within float rounding of an instance that ran it throughout.
    EXPECT_LT (worstSettledDifference (after, highFromStart.render (input, 480)), 1.0e-4f);

    setQuality (switched.processor.parameterState.state, FuzzQuality::standard);
    EXPECT_EQ (switched.processor.getLatencySamples(), standardLatency);
}

// The quality travels with the saved state, and a restored state sets the
// latency the host is told.
TEST (Quality, IsSavedAndRestoredWithTheState)
{
    PipelineHarness saved;
    setQuality (saved.processor.parameterState.state, FuzzQuality::high);
    saved.prepare (rate, 512);
    juce::MemoryBlock blob;
    saved.processor.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("quality"), "high");

    PipelineHarness restored;
    restored.prepare (rate, 512);
    const auto standardLatency = restored.processor.getLatencySamples();
    restored.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (qualityOf (restored.processor.parameterState.state), FuzzQuality::high);
    EXPECT_EQ (restored.processor.getLatencySamples(), saved.processor.getLatencySamples());
    EXPECT_NE (restored.processor.getLatencySamples(), standardLatency);
    EXPECT_EQ (restored.processor.getParameters().size(), ParameterIds::numParameters);
}

namespace
{
    // Run in a process of its own, which has never run the high quality: a
    // standard instance builds none of its tables; switched to high, it
    // builds them on the switching thread and then sounds like an instance
    // that ran high throughout. Returns what failed, or nothing.
    std::string standardThenHighInAFreshProcess()
    {
        PipelineHarness switched;
        switched.set (ParameterIds::autogain, 0.0f);
        switched.set (ParameterIds::fuzz, 1.0f);
        switched.set (ParameterIds::mode, 0.0f);
        switched.prepare (rate, 480);

        const auto input = makePluckedSignal (2, 96000, rate, 0.6f);
        const auto [first, second] = splitAtAQuarter (input);
        switched.render (first, 480);

        if (antiderivativeTablesBuilt())
            return "a standard instance built the high quality's tables";

        setQuality (switched.processor.parameterState.state, FuzzQuality::high);

        if (! antiderivativeTablesBuilt())
            return "choosing the high quality left its tables unbuilt";

        const auto after = switched.render (second, 480);

        PipelineHarness highFromStart;
        setQuality (highFromStart.processor.parameterState.state, FuzzQuality::high);
        highFromStart.set (ParameterIds::autogain, 0.0f);
        highFromStart.set (ParameterIds::fuzz, 1.0f);
        highFromStart.set (ParameterIds::mode, 0.0f);
        highFromStart.prepare (rate, 480);
        return worstSettledDifference (after, highFromStart.render (input, 480)) < 1.0e-4f
                   ? std::string()
                   : "after the switch the sound is not the high quality's";
    }
}

TEST (QualityDeathTest, TablesAreBuiltOnlyOnceAnInstanceChoosesHigh)
{
    // A re-executed child, so no earlier test in this process has built them.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            const auto failure = standardThenHighInAFreshProcess();
            std::fputs (failure.c_str(), stderr);
            std::exit (failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode (0), "^$");
}
