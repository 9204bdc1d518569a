#pragma once

// The mono analysis value of up to two channels. The second channel weighs
// 0.7 of the first: a deliberate tilt, not an average.
inline float monoMix (float first, float second, int numChannels) noexcept
{
    return numChannels >= 2 ? (first + 0.7f * second) / 1.7f : first;
}

// The same for a run of samples: channels[1] is read only when there are two.
inline void monoMix (const float* const* channels, int numChannels, float* mono, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        mono[i] = monoMix (channels[0][i], numChannels >= 2 ? channels[1][i] : 0.0f, numChannels);
}
