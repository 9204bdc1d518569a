/*
 * Sends NaN and infinity into the plugin's parameters, into an equaliser on its own and into the
 * output guard, and checks that the sound stays finite and that nothing else is disturbed. The
 * parameter tests start from settings under which each parameter matters, change one parameter and
 * judge the rendered audio. Some compare it sample by sample with a reference render, others look
 * at its level or at the remaining parameters. A harness has to be prepared before it renders, and
 * each render gets a new one, so no bad value carries over into the next case.
 */
#include "dsp/common/OutputGuard.h"
#include "tests/unit/ParameterEq.h"
#include "tests/unit/PipelineHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Settings under which every parameter is audible, so a value that is
    // not read as the default shows in the output.
    void setEveryParameterAudible (PipelineHarness& harness)
    {
        using namespace ParameterIds;
        // Values are in each parameter's own unit, not normalised: -45 for the gate, 300 for its
        // release. Mix at 0.7 keeps both the dry and the processed signal in the output, and
        // bypass has to be 0 or the other settings would go unheard.
        const std::pair<const char*, float> own[] = {
            { fuzz, 0.6f }, { tone, 0.3f }, { gate, -45.0f }, { gateRelease, 300.0f }, { gateFloor, -30.0f },
            { volume, -3.0f }, { mix, 0.7f }, { autogain, 1.0f }, { mode, 1.0f }, { bypass, 0.0f },
        };

        for (const auto& [id, value] : own)
            harness.set (id, value);

        // An equaliser parameter's ID is prefix plus suffix, so the nine settings below are
        // applied twice, 18 in all. Taking the prefix as a juce::String is what makes the + a
        // string join; two char pointers cannot be added.
        for (const juce::String prefix : { inputEqPrefix, outputEqPrefix })
        {
            const std::pair<const char*, float> eq[] = {
                { lowGain, 6.0f }, { lowFreq, 200.0f }, { midGain, -6.0f }, { midFreq, 1500.0f }, { highGain, 4.0f },
                { highFreq, 5000.0f }, { level, 2.0f }, { midQ, 2.0f }, { eqOn, 1.0f },
            };

            for (const auto& [suffix, value] : eq)
                harness.set (prefix + suffix, value);
        }
    }

    // The way a test value reaches a parameter. The two differ in scale as well: the host route
    // takes 0 to 1, the raw route the parameter's real value.
    enum class Route
    {
        host,   // normalised, through setValueNotifyingHost, as a host sends it
        raw     // straight into the value the audio thread reads
    };

    // Renders 0.3 s; after the first 0.1 s the parameter gets the value.
    juce::AudioBuffer<float> renderWith (const juce::String& id, Route route, float value)
    {
        // Built on the first call and shared by the later ones: 48000 * 0.3 = 14400 samples. Each
        // call works on its own copy, so the shared signal stays as it was.
        static const auto input = makePluckedSignal (2, (int) (rate * 0.3), rate, 0.7f);
        PipelineHarness harness;
        setEveryParameterAudible (harness);
        harness.prepare (rate, block);
        auto& state = harness.processor.parameterState;
        juce::AudioBuffer<float> output (input);

        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            // Block 19 starts at sample 4864, about 0.101 s in. The test for equality works
            // because start moves in whole blocks; a change time that is no multiple of the block
            // size would never be hit.
            if (start == 19 * block)
            {
                if (route == Route::host)
                    state.getParameter (id)->setValueNotifyingHost (value);
                else
                    state.getRawParameterValue (id)->store (value);
            }

            // Refers to a stretch of output without copying it, so processing it writes the result
            // in place. 14400 samples are 56 blocks of 256 and a last one of 64, which the
            // std::min cuts to length.
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start,
                                           std::min (block, output.getNumSamples() - start));
            harness.process (part);
        }

        return output;
    }

    // Stops at the first NaN or infinity; a buffer without samples counts as finite.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;

        return true;
    }
}

TEST (HostileParameters, NonFiniteValueOfAnyParameterReadsAsItsDefault)
{
    struct Case
    {
        Route route;
        float value;
        const char* name;
    };

    // A host can only send a normalised NaN past JUCE's clamp; a raw value
    // can be anything a broken state or wrapper leaves behind.
    const Case cases[] = { { Route::host, notANumber, "host NaN" }, { Route::raw, notANumber, "raw NaN" },
                           { Route::raw, inf, "raw +inf" }, { Route::raw, -inf, "raw -inf" } };

    // Serves only to list the parameters; the audio comes from the harnesses inside renderWith.
    PipelineHarness layout;

    for (auto* parameter : layout.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        // The reference switches to the default at the same block as the bad value arrives, so any
        // transition from the audible setting is the same in both renders and they can be compared
        // exactly. getDefaultValue is normalised, hence the host route.
        const auto reference = renderWith (id, Route::host, parameter->getDefaultValue());

        for (const auto& c : cases)
        {
            const auto output = renderWith (id, c.route, c.value);
            // Checked ahead of the comparison so that a NaN in the output is reported as such and
            // not as a mere difference.
            ASSERT_TRUE (allFinite (output)) << id << ", " << c.name;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), reference.getSample (ch, i))
                        << id << ", " << c.name << ", sample " << i;
        }
    }
}

TEST (HostileParameters, NonFiniteHostValuesKeepTheSoundAndTouchNoOtherParameter)
{
    PipelineHarness layout;

    for (auto* parameter : layout.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;

        for (const auto value : { inf, -inf, notANumber })
        {
            PipelineHarness harness;
            setEveryParameterAudible (harness);
            harness.prepare (rate, block);
            auto& state = harness.processor.parameterState;

            // Normalised values by ID, taken just before the bad value is sent, so that a change
            // in another parameter can be put down to it.
            std::map<juce::String, float> before;
            for (auto* other : harness.processor.getParameters())
                before[dynamic_cast<juce::AudioProcessorParameterWithID*> (other)->paramID] = other->getValue();

            state.getParameter (id)->setValueNotifyingHost (value);
            auto audio = makePluckedSignal (2, 8 * block, rate, 0.7f);
            const auto output = harness.render (audio, block);
            ASSERT_TRUE (allFinite (output)) << id << " given " << value;
            // Silence is finite too, so the check above would accept a muted plugin. The second
            // half, samples 1024 to 2047, has to carry signal.
            EXPECT_GT (output.getMagnitude (4 * block, 4 * block), 0.0f) << id << " given " << value;

            for (auto* other : harness.processor.getParameters())
            {
                const auto otherId = dynamic_cast<juce::AudioProcessorParameterWithID*> (other)->paramID;

                if (otherId != id)
                {
                    EXPECT_EQ (other->getValue(), before[otherId]) << otherId << " after " << id << " was given " << value;
                }
            }
        }
    }
}

TEST (HostileParameters, MidBandAboveNyquistAtALowRateStaysFinite)
{
    // 5 kHz is above the Nyquist frequency of 8 kHz; the band is designed at
    // 0.45 of the rate instead, like the high shelf.
    for (const juce::String prefix : { ParameterIds::inputEqPrefix, ParameterIds::outputEqPrefix })
    {
        PipelineHarness harness;
        harness.set (prefix + ParameterIds::midFreq, 5000.0f);
        harness.set (prefix + ParameterIds::midGain, 15.0f);
        harness.set (prefix + ParameterIds::midQ, 0.4f);
        harness.prepare (8000.0, 256);

        const auto output = harness.render (makePluckedSignal (2, 8000, 8000.0, 0.7f), 256);
        ASSERT_TRUE (allFinite (output)) << prefix;
        // A filter can run away and still be finite after one second; the upper bound catches
        // that, the lower one an output that has died.
        EXPECT_LT (output.getMagnitude (0, 8000), 8.0f) << prefix;
        EXPECT_GT (output.getMagnitude (0, 8000), 0.01f) << prefix;

        // Designed at the cap: 3.6 kHz.
        ParameterEq eq;
        // A second equaliser on the same parameters, since its coefficients can be read directly.
        eq.attach (harness.processor.parameterState, prefix);
        eq.prepare (8000.0);
        // The gain argument is a factor, not decibels: 15 dB is 10^(15/20) = 10^0.75, about 5.62.
        const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            8000.0, 3600.0f, 0.4f, std::pow (10.0f, 0.75f));
        const auto& filter = eq.getFilter (ThreeBandEq::mid, 0);
        // The array holds b0, b1, b2, a0, a1, a2 and the filter keeps them divided by a0. Both
        // checked values depend on the frequency and, through a0, on Q and gain as well.
        EXPECT_FLOAT_EQ (filter.b1, expected[1] / expected[3]) << prefix;
        EXPECT_FLOAT_EQ (filter.a1, expected[4] / expected[3]) << prefix;
    }
}

// Goes through clean, poisoned and prepared again in that order: one NaN sample is enough to spoil
// the filter's memory, and only the second prepare brings finite output back.
TEST (HostileParameters, EqWithAPoisonedFilterIsNoticedAndStartsAfresh)
{
    RudoZedProcessor processor;
    ParameterEq eq;
    eq.attach (processor.parameterState, ParameterIds::inputEqPrefix);
    eq.prepare (rate);
    EXPECT_TRUE (eq.hasFiniteState());

    eq.processSample (0, notANumber);
    EXPECT_FALSE (eq.hasFiniteState());
    EXPECT_TRUE (std::isnan (eq.processSample (0, 0.1f))) << "a NaN in a recursive filter stays";

    eq.prepare (rate);
    EXPECT_TRUE (eq.hasFiniteState());
    EXPECT_TRUE (std::isfinite (eq.processSample (0, 0.1f)));
}

TEST (OutputGuard, SilencesOnlyWhatIsNotANumber)
{
    struct Case
    {
        float input, output;
    };

    const auto largest = std::numeric_limits<float>::max();
    const auto tiny = std::numeric_limits<float>::denorm_min();
    // The guard judges by finiteness, not by level: -3 and the largest float pass unclipped, and
    // the smallest subnormal is not rounded to zero.
    const Case cases[] = { { 0.5f, 0.5f }, { -3.0f, -3.0f }, { largest, largest }, { -largest, -largest },
                           { tiny, tiny }, { notANumber, 0.0f }, { inf, 0.0f }, { -inf, 0.0f } };

    for (const auto& c : cases)
    {
        // The odd value in the middle of the second channel of a block.
        float left[37], right[37];
        std::fill (std::begin (left), std::end (left), 0.25f);
        std::fill (std::begin (right), std::end (right), -0.25f);
        right[19] = c.input;
        float* channels[] = { left, right };

        const auto repaired = OutputGuard::silenceNonFinite (channels, 2, 37);
        // The return value tells whether anything was replaced, so it has to be false for the five
        // finite cases.
        EXPECT_EQ (repaired, ! std::isfinite (c.input)) << c.input;
        EXPECT_EQ (right[19], c.output) << c.input;
        // The sample before it and the same position in the other channel keep their values: the
        // repair replaces one sample, not the block or the frame.
        EXPECT_EQ (right[18], -0.25f);
        EXPECT_EQ (left[19], 0.25f);
    }
}
