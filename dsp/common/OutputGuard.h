#pragma once

#include <cmath>
#include <limits>

#if defined(__FAST_MATH__)
 #error "The output guard must see NaN and infinity: build without fast-math"
#endif

// Checks for samples that are not finite numbers. The scan is a compare and
// an OR per sample, which the compiler vectorises; only a block that fails it
// pays for the repair.
namespace OutputGuard
{
    inline bool allFinite (const float* const* audio, int numChannels, int numSamples) noexcept
    {
        constexpr auto largest = std::numeric_limits<float>::max();
        int bad = 0;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                bad |= (int) ! (std::abs (audio[c][i]) <= largest);

        return bad == 0;
    }

    // Every sample that is NaN or infinite becomes 0; true if there was one.
    inline bool silenceNonFinite (float* const* audio, int numChannels, int numSamples) noexcept
    {
        if (allFinite (audio, numChannels, numSamples))
            return false;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (audio[c][i]))
                    audio[c][i] = 0.0f;

        return true;
    }
}
