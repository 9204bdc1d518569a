#pragma once

#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/autogain/KWeightingLanes.h"

#include <algorithm>
#include <array>

// The measured side of the auto gain: the K-weighted energies of the dry and
// the toned wet signal and their cross term, summed over the current window
// of host samples (mono, or the mean of two channels).
class WetDryMeter
{
public:
    static constexpr int maxChannels = 2;

    // The reference target keeps the filters one by one, the vector targets
    // run the four weightings as the lanes of one register; the same bits
    // come out either way. Starts with an empty window.
    void prepare (double sampleRate, SimdTarget target) noexcept;

    // One host sample of numChannels (1 or 2) channels: the per-sample form
    // the tests hold the run form to.
    void addSample (const float* dry, const float* wet, int numChannels) noexcept;

    // Samples from to to - 1 of one or two channels (the second pointer of
    // each pair ignored for mono).
    void addRun (const std::array<const float*, maxChannels>& dry, const std::array<const float*, maxChannels>& wet,
                 bool stereo, int from, int to) noexcept;

    double windowSamples() const noexcept { return samples; }
    double windowDry() const noexcept { return sumDry; }
    double windowWet() const noexcept { return sumWet; }
    double windowCross() const noexcept { return sumCross; }

    void clearWindow() noexcept { samples = sumDry = sumWet = sumCross = 0.0; }

private:
    std::array<KWeightingFilter, maxChannels> dryWeighting, wetWeighting;
    KWeightingLanes weightingLanes {};
    const KWeightingLaneKernels* weightingKernels = nullptr;   // nullptr: the filters above
    double samples = 0.0, sumDry = 0.0, sumWet = 0.0, sumCross = 0.0;
};

inline void WetDryMeter::addSample (const float* dry, const float* wet, int numChannels) noexcept
{
    const auto n = std::clamp (numChannels, 1, maxChannels);

    if (weightingKernels != nullptr)
    {
        // The lanes over a run of one sample.
        KWeightingRun run { { dry, dry + n - 1 }, { wet, wet + n - 1 }, n > 1, sumDry, sumWet, sumCross };
        weightingKernels->run (weightingLanes, run, 0, 1);
        sumDry = run.sumDry;
        sumWet = run.sumWet;
        sumCross = run.sumCross;
    }
    else
    {
        double dryDry = 0.0, wetWet = 0.0, wetDry = 0.0;

        for (int ch = 0; ch < n; ++ch)
        {
            const auto kd = dryWeighting[(size_t) ch].processSample (dry[ch]);
            const auto kw = wetWeighting[(size_t) ch].processSample (wet[ch]);
            dryDry += kd * kd;
            wetWet += kw * kw;
            wetDry += kw * kd;
        }

        // Halving is exact, so the product gives the bits of the division.
        const auto perChannel = n > 1 ? 0.5 : 1.0;
        sumDry += dryDry * perChannel;
        sumWet += wetWet * perChannel;
        sumCross += wetDry * perChannel;
    }

    samples += 1.0;
}
