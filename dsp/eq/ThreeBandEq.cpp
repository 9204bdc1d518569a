/*
 * Runs each setting through a smoother and turns the result into filter coefficients: per sample
 * in double while a band glides, once in float from the exact setting when it lands. prepare()
 * must come first, since it sets the rate and snaps the glides that the later calls continue. A
 * flat, settled EQ can stop filtering: passesUnchanged() opens such a pass, notePassed() tracks
 * the input during it, and the next glide closes it by rebuilding the filter histories before any
 * coefficient moves.
 */
#include "dsp/eq/ThreeBandEq.h"

namespace
{
    using FloatDesign = juce::dsp::IIR::ArrayCoefficients<float>;
    using DoubleDesign = juce::dsp::IIR::ArrayCoefficients<double>;

    constexpr float shelfQ = 0.707f;

    float gainFactor (float dB) noexcept
    {
        // At -100 dB and below the gain is exactly zero. 6 dB gives 10^0.3, about 1.995, and 0 dB
        // gives exactly 1, which passesUnchanged() relies on.
        return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    }

    double gainFactor (double dB) noexcept
    {
        return dB > -100.0 ? std::pow (10.0, 0.05 * dB) : 0.0;
    }

    // Low, mid and high band designs for either precision.
    template <typename Design, typename T>
    std::array<T, 6> designBand (int band, double rate, T frequency, T q, T gain) noexcept
    {
        // The smoothers keep the unclamped frequency, so the limit is applied at each design: at
        // 8000 Hz a 10 kHz band is designed at 3600 Hz.
        frequency = std::min (frequency, (T) ThreeBandEq::bandFrequencyLimit (rate));

        if (band == ThreeBandEq::low)
            return Design::makeLowShelf (rate, frequency, (T) shelfQ, gainFactor (gain));

        if (band == ThreeBandEq::mid)
            return Design::makePeakFilter (rate, frequency, q, gainFactor (gain));

        return Design::makeHighShelf (rate, frequency, (T) shelfQ, gainFactor (gain));
    }
}

ThreeBandEq::ThreeBandEq() noexcept
{
    setSimdTarget (chooseSimdTarget());
}

void ThreeBandEq::setSimdTarget (SimdTarget target) noexcept
{
    laneKernels = &eqLaneKernelsFor (target);
}

void ThreeBandEq::prepare (double newSampleRate, const EqSettings& settings) noexcept
{
    sampleRate = newSampleRate;
    // Inputs remembered from an earlier pass must not be written into the histories cleared below.
    passing = false;

    for (auto* s : { &onSmoother, &midQSmoother, &levelSmoother,
                     &gainSmoothers[0], &gainSmoothers[1], &gainSmoothers[2],
                     &freqSmoothers[0], &freqSmoothers[1], &freqSmoothers[2] })
        s->setCoefficient (sampleRate);

    const auto levelDb = settings.level;
    levelSmoother.snapTo (levelDb, false);
    levelGain = gainFactor (levelDb);

    midQSmoother.snapTo (settings.midQ, true);

    const auto on = switchTarget (settings);
    onAmount = on > 0.0f ? 1.0f : 0.0f;
    onSmoother.snapTo (on, false);

    const auto gains = bandGains (settings);
    const auto frequencies = bandFrequencies (settings);

    for (int band = 0; band < numBands; ++band)
    {
        gainSmoothers[(size_t) band].snapTo (gains[(size_t) band], false);
        freqSmoothers[(size_t) band].snapTo (frequencies[(size_t) band], true);
        // Reads the raw values of the band's smoothers and of the mid Q, so all of them must be
        // snapped by now.
        designSettled (band);

        for (auto& filter : filters[(size_t) band])
        {
            filter.rampMode = false;
            filter.clearHistory();
        }
    }
}

void ThreeBandEq::noteSettings (const EqSettings& settings) noexcept
{
    const auto gains = bandGains (settings);
    const auto frequencies = bandFrequencies (settings);

    for (int band = 0; band < numBands; ++band)
    {
        gainSmoothers[(size_t) band].noteValue (gains[(size_t) band]);
        freqSmoothers[(size_t) band].noteValue (frequencies[(size_t) band]);
    }

    midQSmoother.noteValue (settings.midQ);
    onSmoother.noteValue (switchTarget (settings));
    levelSmoother.noteValue (settings.level);
}

void ThreeBandEq::advanceGlides() noexcept
{
    // Comes before any band update: the filters stood still during the pass, and their histories
    // must be current when coefficients start to move. A glide of the level or the switch alone
    // ends the pass too.
    if (passing)
        endPass();

    for (int band = 0; band < numBands; ++band)
        if (bandIsGliding (band))
            updateBand (band);

    if (onSmoother.active)
    {
        onSmoother.step();
        // The switch glides between 0 and 100, so the smoother's landing tolerance of 1e-5 amounts
        // to 1e-7 of the crossfade.
        onAmount = (float) (onSmoother.value() / 100.0);
    }

    if (levelSmoother.active)
    {
        levelSmoother.step();
        // The glide runs in dB. On its last step value() returns the raw setting, so a level of 0
        // dB lands on a gain of exactly 1.
        levelGain = gainFactor ((float) levelSmoother.value());
    }
}

void ThreeBandEq::updateBand (int band) noexcept
{
    auto& gain = gainSmoothers[(size_t) band];
    auto& freq = freqSmoothers[(size_t) band];

    if (gain.active)
        gain.step();

    if (freq.active)
        freq.step();

    if (band == mid && midQSmoother.active)
        midQSmoother.step();

    // True when the steps above ended the band's last glide. The settled coefficients are set
    // first, then each filter leaves its ramp.
    if (! bandIsGliding (band))
    {
        designSettled (band);

        for (auto& filter : filters[(size_t) band])
            filter.handOverToSettled();

        return;
    }

    designRamp (band);
}

bool ThreeBandEq::passesUnchanged() noexcept
{
    if (! isSettled())
        return false;

    // Nothing has moved since the last look found it flat.
    if (passing)
        return true;

    if (! juce::exactlyEqual (levelGain, 1.0f))
        return false;

    float largest = 0.0f;

    for (auto& band : filters)
        for (auto& filter : band)
        {
            if (! filter.isIdentity())
                return false;

            largest = std::max (largest, filter.largestState());
        }

    // What is left of earlier sound in the states must fade first, or clearing them would cut it
    // off audibly.
    if (largest >= 3.0e-8f)
        return false;

    for (auto& band : filters)
        for (auto& filter : band)
            filter.s1 = filter.s2 = 0.0f;

    // Seeds the pair from the low band, which sees the EQ's own input, so that it is valid even if
    // the pass ends before two samples have gone by.
    for (int c = 0; c < numChannels; ++c)
        passedInputs[(size_t) c] = { filters[low][c].x2, filters[low][c].x1 };

    passing = true;
    return true;
}

void ThreeBandEq::notePassed (const float* const* channels, int channelCount, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Only the last two inputs: the bands take them when the pass ends.
    for (int c = 0; c < std::min (channelCount, (int) numChannels); ++c)
    {
        auto& inputs = passedInputs[(size_t) c];
        // Read before last is overwritten: after 0.2, a run of the single sample 0.3 leaves 0.2
        // and 0.3.
        inputs.beforeLast = numSamples > 1 ? (double) channels[c][numSamples - 2] : inputs.last;
        inputs.last = channels[c][numSamples - 1];
    }
}

void ThreeBandEq::endPass() noexcept
{
    passing = false;

    // The history an identity cascade leaves: every band's input and output
    // are the EQ's input.
    for (auto& band : filters)
        for (int c = 0; c < numChannels; ++c)
            band[c].keepPassedHistory (passedInputs[(size_t) c].beforeLast, passedInputs[(size_t) c].last);
}

bool ThreeBandEq::altersSignal() const noexcept
{
    // The raw value is already the target, so a move away from 0 dB counts at once, and the active
    // flag covers the way back. 0.05 dB is a gain change of about 0.6 %.
    for (auto* s : { &gainSmoothers[0], &gainSmoothers[1], &gainSmoothers[2], &levelSmoother })
        if (s->active || std::abs (s->rawValue) >= 0.05f)
            return true;

    return false;
}

bool ThreeBandEq::hasFiniteState() const noexcept
{
    // Passing, no filter runs; the look that let it pass found it flat.
    if (passing)
        return true;

    // Collected without branches: any NaN or infinity makes the sum NaN.
    double probe = (double) onAmount * 0.0 + (double) levelGain * 0.0;

    for (auto* s : { &onSmoother, &midQSmoother, &levelSmoother,
                     &gainSmoothers[0], &gainSmoothers[1], &gainSmoothers[2],
                     &freqSmoothers[0], &freqSmoothers[1], &freqSmoothers[2] })
        probe += (s->target + s->stage1 + s->stage2) * 0.0;

    for (const auto& band : filters)
        for (const auto& f : band)
            probe += ((double) f.s1 + (double) f.s2 + f.x1 + f.x2 + f.y1 + f.y2) * 0.0;

    // Finite values times zero add up to zero, while NaN compares unequal and gives false.
    return juce::exactlyEqual (probe, 0.0);
}

void ThreeBandEq::designSettled (int band) noexcept
{
    const auto c = designBand<FloatDesign, float> (band, sampleRate,
                                                   freqSmoothers[(size_t) band].rawValue,
                                                   midQSmoother.rawValue,
                                                   gainSmoothers[(size_t) band].rawValue);
    for (auto& filter : filters[(size_t) band])
        filter.setSettled (c);
}

void ThreeBandEq::designRamp (int band) noexcept
{
    // A smoother at rest returns its raw value here, so a gain glide alone leaves the frequency
    // exact. The shelves ignore the Q passed in, hence the 0.
    const auto c = designBand<DoubleDesign, double> (band, sampleRate,
                                                     freqSmoothers[(size_t) band].value(),
                                                     band == mid ? midQSmoother.value() : 0.0,
                                                     gainSmoothers[(size_t) band].value());
    for (auto& filter : filters[(size_t) band])
        filter.setRamp (c);
}
