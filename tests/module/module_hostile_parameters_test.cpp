#include "tests/module/ModuleFixture.h"

#include <limits>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // A plucked two-channel phrase, loud enough for every stage to work.
    void fillPhrase (juce::AudioBuffer<float>& buffer, int offset)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto n = offset + i;
                const auto t = (double) (n % 12000) / rate;
                const auto f = (n / 12000) % 2 == 0 ? 110.0 : 164.8;
                double v = 0.0;

                for (int h = 1; h <= 4; ++h)
                    v += std::sin (juce::MathConstants<double>::twoPi * f * h * (1.0 + 0.002 * c) * t) / h;

                buffer.setSample (c, i, (float) (0.5 * v * std::exp (-t * 5.0)));
            }
    }

    juce::String idOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter)
    {
        return PluginHost::stringIdOf (plugin, parameter);
    }

    // Renders blocks; the callback may change parameters before each one.
    template <typename BeforeBlock>
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, int numBlocks, int blockSize, BeforeBlock&& beforeBlock)
    {
        juce::AudioBuffer<float> output (2, numBlocks * blockSize);
        juce::MidiBuffer midi;

        for (int n = 0; n < numBlocks; ++n)
        {
            beforeBlock (n);
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, n * blockSize, blockSize);
            fillPhrase (part, n * blockSize);
            plugin.processBlock (part, midi);
        }

        return output;
    }
}

// As a host would send them: the normalised value of the hosted parameter,
// while audio runs. The plug-in reads NaN as the default, so an instance that
// was sent NaN sounds like one that was sent the default; infinities clamp
// to an end of the range. Either way the output stays finite and sounds again
// one sub-block after a good value.
TEST (ModuleHostileParameters, NonFiniteHostValuesNeverPoisonTheOutput)
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto& bundle : { ModuleFixture::vst3Bundle(), ModuleFixture::lv2Bundle() })
    {
        SCOPED_TRACE (bundle.getFileName());
        auto probe = ModuleFixture::load (bundle, rate, block);
        ASSERT_NE (probe.loaded.instance, nullptr);
        int tested = 0;

        for (int index = 0; index < probe->getParameters().size(); ++index)
        {
            // Only the plug-in's own parameters, not the port LV2 adds for
            // the host's bypass.
            auto* candidate = probe->getParameters()[index];
            const auto id = idOf (*probe, *candidate);
            const auto isLv2HostBypass = bundle == ModuleFixture::lv2Bundle() && candidate == probe->getBypassParameter();

            if (id.startsWith ("sym:") || isLv2HostBypass)
                continue;

            ++tested;
            auto subject = ModuleFixture::load (bundle, rate, block);
            auto reference = ModuleFixture::load (bundle, rate, block);
            ASSERT_NE (subject.loaded.instance, nullptr);
            ASSERT_NE (reference.loaded.instance, nullptr);

            for (auto* plugin : { &*subject, &*reference })
            {
                ASSERT_TRUE (PluginHost::setChannelLayout (*plugin, 2));
                plugin->prepareToPlay (rate, block);
            }

            auto& parameter = *subject->getParameters()[index];
            auto& referenceParameter = *reference->getParameters()[index];
            const auto good = parameter.getDefaultValue();

            // NaN in blocks 4 to 7, the default in 8; +inf in 12 and 13,
            // -inf in 14 and 15, the default again in 16.
            const auto sentAt = [&] (int n)
            {
                return n < 8 ? notANumber : n == 8 || n == 16 ? good : n < 14 ? inf : -inf;
            };

            const auto output = render (*subject, 24, block, [&] (int n)
            {
                if (n >= 4 && n <= 16 && (n < 9 || n > 11))
                    parameter.setValueNotifyingHost (sentAt (n));
            });
            const auto expected = render (*reference, 12, block, [&] (int n)
            {
                if (n == 8)
                    referenceParameter.setValueNotifyingHost (good);
            });

            ASSERT_GE (ModuleFixture::checkedPeak (output), 0.0f) << id;

            float worst = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 9 * block; i < 12 * block; ++i)
                    worst = std::max (worst, std::abs (output.getSample (c, i) - expected.getSample (c, i)));

            EXPECT_LE (worst, 1.0e-6f) << id << " after NaN";
            EXPECT_GT (expected.getMagnitude (9 * block, 3 * block), 0.05f) << id;
            EXPECT_GT (output.getMagnitude (17 * block, 7 * block), 0.05f) << id << " after infinities";
        }

        EXPECT_EQ (tested, 28);
    }
}

TEST (ModuleHostileParameters, OutputDoesNotDependOnTheHostBlockSize)
{
    // The fuzz type and the drive change right after prepare, so the fade to
    // the new type starts at sample 0 for every block size.
    constexpr int total = 20000;

    auto renderInBlocksOf = [] (int blockSize)
    {
        auto plugin = ModuleFixture::load (ModuleFixture::vst3Bundle(), rate, blockSize);
        juce::AudioBuffer<float> output (2, total);

        if (plugin.loaded.instance == nullptr || ! PluginHost::setChannelLayout (*plugin, 2))
            return output;

        plugin->prepareToPlay (rate, blockSize);
        auto* mode = PluginHost::findParameter (*plugin, "mode");
        auto* fuzz = PluginHost::findParameter (*plugin, "fuzz");
        mode->setValueNotifyingHost (mode->getValueForText ("Tube"));
        fuzz->setValueNotifyingHost (0.8f);

        fillPhrase (output, 0);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, total - start));
            plugin->processBlock (part, midi);
        }

        plugin->releaseResources();
        return output;
    };

    const auto reference = renderInBlocksOf (1);
    ASSERT_GT (reference.getMagnitude (0, total), 0.1f);

    for (const auto blockSize : { 7, 64, 383, 384, 385, 512, 4096, 16384 })
    {
        const auto output = renderInBlocksOf (blockSize);
        float worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                worst = std::max (worst, std::abs (output.getSample (c, i) - reference.getSample (c, i)));

        // Within the chain's accuracy bound (-100 dB): a switch or a ramp
        // landing on another sample differs by orders of magnitude more.
        EXPECT_LE (worst, 1.0e-5f) << "block " << blockSize;
    }
}
