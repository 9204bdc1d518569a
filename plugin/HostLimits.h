#pragma once

// What the processor takes from a host at prepare time.
namespace HostLimits
{
    // The sample rates the chain is made for. Outside them, or for a rate
    // that is no number, its filters and rate conversions are undefined, and
    // the audio passes through untouched.
    inline constexpr double minimumSampleRate = 8000.0;
    inline constexpr double maximumSampleRate = 768000.0;

    // A host that announces a block size of 0 (or less) gets sub-blocks of
    // the largest size hosts use, not of one sample.
    inline constexpr int largestUsualBlockSize = 8192;

    inline bool isUsableSampleRate (double rate) noexcept
    {
        return rate >= minimumSampleRate && rate <= maximumSampleRate;   // false for NaN
    }
}
