#pragma once

// The mono analysis value of up to two channels. The second channel weighs
// 0.7 of the first: a deliberate tilt, not an average.
inline float monoMix (float first, float second, int numChannels) noexcept
{
    return numChannels >= 2 ? (first + 0.7f * second) / 1.7f : first;
}
