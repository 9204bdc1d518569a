/*
 * Designs the four half-band filters of the two 2x stages, lays them out in lanes and runs the
 * chosen kernels over them. prepare comes first: it picks the kernels, adds up the latency and
 * allocates the oversampled buffer. processSamplesUp fills that buffer and returns a view of it,
 * and processSamplesDown filters whatever the buffer then holds, so the two are called in pairs
 * with the same channel and sample counts. Filter states carry over from call to call until reset
 * or the next prepare.
 */
#include "dsp/oversampling/PolyphaseOversampler.h"

#include <algorithm>

namespace
{
    using Design = juce::dsp::FilterDesign<float>;
    using Structure = Design::IIRPolyphaseAllpassStructure;

    // Transition width and stop-band attenuation of each 2x stage's up and
    // down filter, as juce::dsp::Oversampling chooses them at maximum quality.
    struct StageDesign
    {
        float widthUp, attenuationUp, widthDown, attenuationDown;
    };

    StageDesign maximumQualityStage (int stage) noexcept
    {
        // Stage 0 gets widths 0.05 up and 0.06 down at -90 and -75 dB; stage 1 gets 0.10 and 0.12
        // at -80 and -65 dB. The second stage can be looser because the signal fills only half of
        // its input band.
        const auto scale = stage == 0 ? 0.5f : 1.0f;
        return { 0.10f * scale, -90.0f + 10.0f * (float) stage,
                 0.12f * scale, -75.0f + 10.0f * (float) stage };
    }

    // The two branches multiplied out into one transfer function, for its
    // phase delay.
    juce::dsp::IIR::Coefficients<float> equivalentFilter (const Structure& structure)
    {
        using Poly = juce::dsp::Polynomial<float>;
        constexpr auto one = 1.0f;
        Poly numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });

        const auto multiply = [] (const auto& path, Poly& numerator, Poly& denominator)
        {
            for (auto* section : path)
            {
                // JUCE stores coefficients already divided by a0 and leaves a0 out: b0, b1, a1 for
                // first order and b0, b1, b2, a1, a2 for second. The denominators therefore put
                // the one back in front.
                const auto* c = section->getRawCoefficients();

                if (section->getFilterOrder() == 1)
                {
                    numerator = numerator.getProductWith (Poly ({ c[0], c[1] }));
                    denominator = denominator.getProductWith (Poly ({ one, c[2] }));
                }
                else
                {
                    numerator = numerator.getProductWith (Poly ({ c[0], c[1], c[2] }));
                    denominator = denominator.getProductWith (Poly ({ one, c[3], c[4] }));
                }
            }
        };

        multiply (structure.directPath, numerator1, denominator1);
        multiply (structure.delayedPath, numerator2, denominator2);

        // N1/D1 + N2/D2 = (N1 D2 + N2 D1) / (D1 D2). The factor of one half for the mean of the
        // branches is left out, as a constant positive gain does not change the phase.
        auto numerator = numerator1.getProductWith (denominator2)
                                   .getSumWith (numerator2.getProductWith (denominator1));
        auto denominator = denominator1.getProductWith (denominator2);

        juce::dsp::IIR::Coefficients<float> result;
        // The coefficients below are appended, so the array has to start empty.
        result.coefficients.clear();
        const auto inversion = one / denominator[0];

        for (int i = 0; i <= numerator.getOrder(); ++i)
            result.coefficients.add (numerator[i] * inversion);

        // Starts at 1 because the leading denominator coefficient, now one, is implied.
        for (int i = 1; i <= denominator.getOrder(); ++i)
            result.coefficients.add (denominator[i] * inversion);

        return result;
    }

    float phaseDelayNearDc (const Structure& structure)
    {
        // Close to zero but not zero, where the division below would be 0 / 0. At a sample rate of
        // 1.0, a phase of -0.0031416 gives 0.0031416 / 0.00062832 = 5 samples, counted at the
        // filter's own higher rate.
        constexpr double frequency = 0.0001;
        const auto phase = equivalentFilter (structure).getPhaseForFrequency (frequency, 1.0);
        return static_cast<float> (-phase / (frequency * juce::MathConstants<double>::twoPi));
    }

    // The direct branch's sections, then the delayed branch's after its
    // pure delay; the first half (rounded up) is the direct branch.
    void layOut (const Structure& structure, HalfBandLanes& filter)
    {
        juce::Array<float> alphas;

        for (int i = 0; i < structure.directPath.size(); ++i)
            alphas.add (structure.directPath.getObjectPointer (i)->coefficients[0]);

        for (int i = 1; i < structure.delayedPath.size(); ++i)
            alphas.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        // Five alphas split into 3 direct and 2 delayed, four into 2 and 2, so the delayed branch
        // is at most one section shorter.
        const auto delayedSections = alphas.size() / 2;
        const auto directSections = alphas.size() - delayedSections;
        jassert (directSections <= HalfBandLanes::maxSections);

        // Clears states and masks too, and leaves alpha 0 where the delayed branch has no last
        // section, which the SIMD chain relies on to keep that state at 0.
        filter = {};
        filter.sections = directSections;

        // Lanes 0 and 1 serve channel 0, lanes 2 and 3 channel 1; both channels get the same
        // coefficients.
        for (int lane = 0; lane < HalfBandLanes::lanes; lane += 2)
        {
            for (int j = 0; j < directSections; ++j)
                filter.alpha[j][lane] = alphas[j];

            for (int j = 0; j < delayedSections; ++j)
                filter.alpha[j][lane + 1] = alphas[directSections + j];

            filter.lastSectionLanes[lane] = -1;
            filter.lastSectionLanes[lane + 1] = delayedSections == directSections ? -1 : 0;
        }
    }

    // The SIMD kernels step all four lanes even for one channel and feed zeros to lanes 2 and 3,
    // which would let the second channel's states decay. Copying those two lanes back undoes that.
    void keepSecondChannel (HalfBandLanes& filter, const HalfBandLanes& before) noexcept
    {
        for (int j = 0; j < filter.sections; ++j)
            std::copy (before.state[j] + 2, before.state[j] + 4, filter.state[j] + 2);

        std::copy (before.delayed + 2, before.delayed + 4, filter.delayed + 2);
    }

    // One direction's kernel over its two filters. With keepSecond (one
    // channel through a two-channel oversampler) the second channel's states
    // stay as they were. The states are never snapped to zero at the end of
    // a call: that would make the output depend on where the host's blocks
    // end, and the chain runs with denormals flushed anyway.
    void runDirection (decltype (PolyphaseKernels::up) run, HalfBandLanes& a, HalfBandLanes& b,
                       const float* in0, const float* in1, float* out0, float* out1, int numSamples,
                       bool keepSecond) noexcept
    {
        if (keepSecond)
        {
            // Taken before the run, which overwrites the states. These are plain struct copies on
            // the stack, so nothing is allocated while processing.
            const auto keptA = a, keptB = b;
            run (a, b, in0, nullptr, out0, nullptr, numSamples);
            keepSecondChannel (a, keptA);
            keepSecondChannel (b, keptB);
        }
        else
        {
            run (a, b, in0, in1, out0, out1, numSamples);
        }
    }
}

void PolyphaseOversampler::prepare (int numChannels, int maxSubBlockSize, SimdTarget target)
{
    preparedChannels = juce::jlimit (1, maxChannels, numChannels);
    maxSamples = std::max (1, maxSubBlockSize);
    kernels = &polyphaseKernelsFor (target);

    latency = 0.0f;
    float order = 1.0f;

    for (int stage = 0; stage < 2; ++stage)
    {
        const auto design = maximumQualityStage (stage);
        const auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.widthUp, design.attenuationUp);
        const auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (design.widthDown,
                                                                                 design.attenuationDown);
        auto stageLatency = phaseDelayNearDc (up);
        stageLatency += phaseDelayNearDc (down);
        order *= 2.0f;
        // Each stage's delay counts samples at its own output rate, so stage 0 is divided by 2 and
        // stage 1 by 4 to give host samples. Delays of 6 and 4 samples would add 3 + 1 = 4.
        latency += stageLatency / order;

        layOut (up, filters[(size_t) (stage == 0 ? firstUp : secondUp)]);
        layOut (down, filters[(size_t) (stage == 0 ? firstDown : secondDown)]);
    }

    oversampled.assign ((size_t) (preparedChannels * factor * maxSamples), 0.0f);

    // Set after the assign, which may move the storage. With one prepared channel, both pointers
    // lead to channel 0's part, so neither is left pointing into an old buffer.
    for (int c = 0; c < maxChannels; ++c)
        channels[(size_t) c] = oversampled.data() + (size_t) (std::min (c, preparedChannels - 1) * factor * maxSamples);

    reset();
}

// Clears only what carries over between samples; coefficients, masks and latency stay, so
// processing can go on without another prepare.
void PolyphaseOversampler::reset() noexcept
{
    for (auto& filter : filters)
    {
        for (auto& section : filter.state)
            std::fill (std::begin (section), std::end (section), 0.0f);

        std::fill (std::begin (filter.delayed), std::end (filter.delayed), 0.0f);
    }
}

// The returned block refers to the internal buffer rather than owning samples: the next call
// overwrites it and prepare may free it. Changes made through it are what processSamplesDown
// reads.
juce::dsp::AudioBlock<float> PolyphaseOversampler::processSamplesUp (const float* const* input, int numChannels,
                                                                     int numSamples) noexcept
{
    jassert (numSamples <= maxSamples);

    // As JUCE's: nothing to give before a prepare.
    if (! isPrepared())
        return {};

    numChannels = juce::jlimit (1, preparedChannels, numChannels);
    // The assertion is gone in release builds, so this limit is what keeps the kernel inside the
    // buffer. A longer request is cut to maxSamples, and the returned block is shorter to match.
    numSamples = juce::jlimit (0, maxSamples, numSamples);
    const auto stereo = numChannels == 2;
    // One channel through a two-channel setup asks for the second channel's states to be kept, so
    // it resumes from them when stereo returns.
    runDirection (kernels->up, filters[firstUp], filters[secondUp], input[0], stereo ? input[1] : nullptr,
                  channels[0], stereo ? channels[1] : nullptr, numSamples, ! stereo && preparedChannels == 2);
    return { channels.data(), (size_t) numChannels, (size_t) (factor * numSamples) };
}

void PolyphaseOversampler::processSamplesDown (float* const* output, int numChannels, int numSamples) noexcept
{
    jassert (numSamples <= maxSamples);

    if (! isPrepared())
        return;

    numChannels = juce::jlimit (1, preparedChannels, numChannels);
    numSamples = juce::jlimit (0, maxSamples, numSamples);
    const auto stereo = numChannels == 2;
    // Filters run in the reverse order of the way up, second stage first. Only numChannels outputs
    // are written, numSamples each.
    runDirection (kernels->down, filters[secondDown], filters[firstDown], channels[0], stereo ? channels[1] : nullptr,
                  output[0], stereo ? output[1] : nullptr, numSamples, ! stereo && preparedChannels == 2);
}
