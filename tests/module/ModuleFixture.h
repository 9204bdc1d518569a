/*
 * Loads a built plug-in bundle into the test's own process and checks the audio it returns. A test
 * calls load, works on the plug-in through the returned Instance, then passes processed buffers to
 * checkedPeak.
 */
#pragma once

#include "tools/render/PluginHost.h"
#include "tools/render/PluginState.h"

#include <gtest/gtest.h>

// The built bundles, loaded through JUCE's plug-in hosting as a host loads them.
namespace ModuleFixture
{
    inline juce::File vst3Bundle() { return juce::File (KFUZZ_VST3_PATH); }
    inline juce::File lv2Bundle()  { return juce::File (KFUZZ_LV2_PATH); }

    struct Instance
    {
        PluginHost::Loaded loaded;
        juce::AudioPluginInstance* operator->() const { return loaded.instance.get(); }
        juce::AudioPluginInstance& operator*() const { return *loaded.instance; }
    };

    // A failed load is recorded as a non-fatal failure and the Instance still comes back, so
    // assert that loaded.instance is not null before using -> or *, which dereference it
    // unchecked.
    inline Instance load (const juce::File& bundle = vst3Bundle(), double rate = 48000.0, int block = 512)
    {
        juce::String error;
        Instance instance { PluginHost::load (bundle, rate, block, error) };
        EXPECT_NE (instance.loaded.instance, nullptr) << error;
        return instance;
    }

    // Largest magnitude, or -1 when a sample is NaN, infinite or subnormal.
    inline float checkedPeak (const juce::AudioBuffer<float>& buffer)
    {
        float peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (c, i);

                // Zero has its own class, so silence passes; a real peak is at least 0, which
                // leaves -1 free as the bad-sample mark.
                if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                    return -1.0f;

                peak = juce::jmax (peak, std::abs (x));
            }

        return peak;
    }
}
