#include "tests/unit/PipelineHarness.h"
#include "plugin/HostLimits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

// What a host hands over at prepare and the chain is not made for: a sample
// rate that is no number or outside 8 kHz to 768 kHz leaves the audio as it
// came, with one line in the log; a block size of 0 is not taken literally.
namespace
{
    struct CapturingLogger : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

TEST (HostLimits, RatesOutsideTheRangePassTheAudioThroughUnchangedAndSaySoOnce)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const double refused[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 0.0, -48000.0, 1000.0, 7999.99,
                               768000.01, 1.0e12, std::numeric_limits<double>::denorm_min() };

    auto input = makePluckedSignal (2, 2048, 48000.0);
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());   // not even sanitised
    input.setSample (1, 200, 1.0e30f);

    for (const auto rate : refused)
    {
        SCOPED_TRACE (rate);
        CapturingLogger logger;
        juce::Logger::setCurrentLogger (&logger);

        PipelineHarness harness;
        harness.set (ParameterIds::fuzz, 1.0f);
        harness.prepare (rate, 256);
        harness.prepare (rate, 512);   // a second prepare says nothing more
        const auto output = harness.render (input, 300);

        juce::Logger::setCurrentLogger (nullptr);
        EXPECT_TRUE (sameSamples (output, input));
        EXPECT_EQ (harness.processor.getLatencySamples(), 0);
        ASSERT_EQ (logger.lines.size(), 1);
        EXPECT_TRUE (logger.lines[0].contains ("passes through unchanged")) << logger.lines[0];
    }

    // The ends of the range are processed, and a good rate after a refused one too.
    for (const auto rate : { HostLimits::minimumSampleRate, HostLimits::maximumSampleRate, 48000.0 })
    {
        SCOPED_TRACE (rate);
        CapturingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        PipelineHarness harness;
        harness.set (ParameterIds::fuzz, 1.0f);
        harness.prepare (1.0e12, 256);
        harness.prepare (rate, 256);
        const auto output = harness.render (makePluckedSignal (2, 2048, 48000.0), 256);
        juce::Logger::setCurrentLogger (nullptr);

        EXPECT_FALSE (sameSamples (output, makePluckedSignal (2, 2048, 48000.0)));
        EXPECT_GT (harness.processor.getLatencySamples(), 0);
        EXPECT_EQ (logger.lines.size(), 1);   // the refused rate's line only
    }
}

TEST (HostLimits, BlockSizeOfZeroIsTakenAsTheLargestUsual)
{
    const auto input = makePluckedSignal (2, 20000, 48000.0);

    for (const auto announced : { 0, -1, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (announced);
        PipelineHarness unknown, largest;
        unknown.prepare (48000.0, announced);
        largest.prepare (48000.0, HostLimits::largestUsualBlockSize);
        EXPECT_EQ (unknown.processor.getMaxSubBlockSize(), HostLimits::largestUsualBlockSize);
        EXPECT_TRUE (sameSamples (unknown.render (input, 10000), largest.render (input, 10000)));
    }
}
