/*
 * Weights dry and wet samples with filters and adds their energies and cross product to the
 * window's sums. The prepare call picks the lane kernels or the single filters, and addRun follows
 * that choice until the next prepare. Filter state carries over between runs, so they must arrive
 * in sample order.
 */
#include "dsp/autogain/WetDryMeter.h"

#include <algorithm>

void WetDryMeter::prepare (double sampleRate, SimdTarget target) noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        dryWeighting[(size_t) ch].prepare (sampleRate);
        wetWeighting[(size_t) ch].prepare (sampleRate);
    }

    prepareKWeightingLanes (weightingLanes, sampleRate);
    // Null sends addRun to the single filters.
    weightingKernels = kWeightingLaneKernelsFor (target);
    clearWindow();
}

void WetDryMeter::addRun (const std::array<const float*, maxChannels>& dry,
                          const std::array<const float*, maxChannels>& wet, bool stereo, int from, int to) noexcept
{
    const auto* dry0 = dry[0];
    const auto* wet0 = wet[0];
    // Mono aliases the first channel, so dry[1] is never read and the loads of dry1[k] below stay
    // valid.
    const auto* dry1 = stereo ? dry[1] : dry[0];
    const auto* wet1 = stereo ? wet[1] : wet[0];

    if (weightingKernels != nullptr)
    {
        KWeightingRun run { { dry0, dry1 }, { wet0, wet1 }, stereo, sumDry, sumWet, sumCross };
        weightingKernels->run (weightingLanes, run, from, to);
        // The run was seeded with the sums so far, so its results replace them.
        sumDry = run.sumDry;
        sumWet = run.sumWet;
        sumCross = run.sumCross;
    }
    else
    {
        // The reference: the filters one by one, every state in a local so
        // it stays in a register.
        const auto perChannel = stereo ? 0.5 : 1.0;
        auto localDry = sumDry, localWet = sumWet, localCross = sumCross;
        auto dryWeights = dryWeighting;
        auto wetWeights = wetWeighting;

        for (int k = from; k < to; ++k)
        {
            double dryDry = 0.0, wetWet = 0.0, wetDry = 0.0;
            const float dryIn[maxChannels] { dry0[k], dry1[k] };
            const float wetIn[maxChannels] { wet0[k], wet1[k] };

            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            {
                const auto kd = dryWeights[(size_t) ch].processSample (dryIn[ch]);
                const auto kw = wetWeights[(size_t) ch].processSample (wetIn[ch]);
                dryDry += kd * kd;
                wetWet += kw * kw;
                wetDry += kw * kd;
            }

            // Stereo energies of 0.2 and 0.4 add 0.3.
            localDry += dryDry * perChannel;
            localWet += wetWet * perChannel;
            localCross += wetDry * perChannel;
        }

        // Without this write-back the next run would resume from stale filter state.
        dryWeighting = dryWeights;
        wetWeighting = wetWeights;
        sumDry = localDry;
        sumWet = localWet;
        sumCross = localCross;
    }

    // Counts once per host sample, whatever the channel count.
    samples += to - from;
}
