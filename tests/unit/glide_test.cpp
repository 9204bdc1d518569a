#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

#include <map>

// A switch or knob that jumps must not put a click into the output: while the
// change glides, no sample-to-sample step may be larger than the steps the
// same signal makes with either setting held throughout, or once the change
// has settled (auto gain may still be closing in on the new level then).
namespace
{
    using Settings = std::map<juce::String, float>;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int changeBlock = 40;   // settled by then: every ramp and the estimator's first updates
    constexpr int numBlocks = 80;
    constexpr int changeStart = changeBlock * blockSize;
    constexpr int glideEnd = changeStart + (int) (0.06 * rate);   // every glide is over by 60 ms

    juce::AudioBuffer<float> makeInput()
    {
        // A low, steady note: its own steps are small, so a click stands out.
        juce::AudioBuffer<float> input (2, blockSize * numBlocks);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 98.0 * i / rate + 0.3 * c));

        return input;
    }

    // Renders with `before` and switches to `after` at the start of changeBlock.
    juce::AudioBuffer<float> render (const Settings& before, const Settings& after)
    {
        PipelineHarness harness;

        for (auto& [id, value] : before)
            harness.set (id, value);

        harness.prepare (rate, blockSize);
        auto buffer = makeInput();

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == changeBlock)
                for (auto& [id, value] : after)
                    harness.set (id, value);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            harness.process (block);
        }

        return buffer;
    }

    float largestStep (const juce::AudioBuffer<float>& output, int from, int to)
    {
        float largest = 0.0f;

        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                largest = std::max (largest, std::abs (output.getSample (c, i) - output.getSample (c, i - 1)));

        return largest;
    }

    float largestStepFromTheChange (const juce::AudioBuffer<float>& output)
    {
        return largestStep (output, changeStart - 8, output.getNumSamples());
    }

    Settings merged (Settings base, const Settings& over)
    {
        for (auto& [id, value] : over)
            base[id] = value;

        return base;
    }

    struct Change
    {
        const char* what;
        Settings base, after;
    };
}

TEST (Glides, NoChangeStepsFurtherThanTheSignalItself)
{
    const Settings shapedInputEq { { "inLowGain", -6.0f }, { "inMidGain", 9.0f }, { "inHighGain", 4.0f }, { "inLevel", 3.0f } };
    const Settings shapedOutputEq { { "outLowGain", 8.0f }, { "outMidGain", -9.0f }, { "outLevel", -4.0f } };

    const Change changes[] = {
        { "input EQ switched off", merged (shapedInputEq, { { "fuzz", 0.6f } }), { { "inEqOn", 0.0f } } },
        { "input EQ switched on", merged (shapedInputEq, { { "inEqOn", 0.0f } }), { { "inEqOn", 1.0f } } },
        { "output EQ switched on", merged (shapedOutputEq, { { "outEqOn", 0.0f } }), { { "outEqOn", 1.0f } } },
        { "output EQ switched off", shapedOutputEq, { { "outEqOn", 0.0f } } },
        { "input mid band 0 to +15 dB", { { "fuzz", 0.4f } }, { { "inMidGain", 15.0f } } },
        { "output low band 0 to +15 dB", {}, { { "outLowGain", 15.0f } } },
        { "bypass on", { { "fuzz", 0.9f } }, { { "bypass", 1.0f } } },
        { "bypass off", { { "fuzz", 0.9f }, { "bypass", 1.0f } }, { { "bypass", 0.0f } } },
        { "Germanium to Tube", { { "fuzz", 0.8f } }, { { "mode", 2.0f } } },
        { "Silicon to Germanium at half mix", { { "fuzz", 0.8f }, { "mode", 1.0f }, { "mix", 0.5f } }, { { "mode", 0.0f } } },
        { "volume -36 to +12 dB", { { "volume", -36.0f } }, { { "volume", 12.0f } } },
        { "auto gain off", { { "fuzz", 0.7f } }, { { "autogain", 0.0f } } },
    };

    for (auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto heldBefore = largestStepFromTheChange (render (change.base, {}));
        const auto heldAfter = largestStepFromTheChange (render (merged (change.base, change.after), {}));
        const auto switched = render (change.base, change.after);
        const auto settled = largestStep (switched, glideEnd, switched.getNumSamples());
        const auto gliding = largestStep (switched, changeStart - 8, glideEnd);

        // A tenth over: auto gain still closing in on the new level makes the
        // waveform's own steps that much larger; an unramped jump adds far more.
        EXPECT_LE (gliding, 1.1f * std::max ({ heldBefore, heldAfter, settled }))
            << "steps held: " << heldBefore << " and " << heldAfter << ", settled after the change: " << settled
            << ", while it glides: " << gliding;
    }
}
