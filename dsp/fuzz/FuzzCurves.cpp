/*
 * Shapes samples with memoryless curves that bend differently above and below zero, and converts a
 * fuzz setting to drive in dB, then to linear gain. Each curve's two halves meet at zero with
 * slope 1, so small signals pass nearly unchanged.
 */
#include "dsp/fuzz/FuzzCurves.h"
#include "dsp/fuzz/FuzzConstants.h"

#include <cmath>

namespace
{
    float siliconKnee (float a) noexcept
    {
        // Tends to 1 for large inputs; an input of 1 gives 1 / 2^0.4, about 0.76.
        return a / std::pow (1.0f + std::pow (std::abs (a), 2.5f), 0.4f);
    }
}

float germaniumCurve (float v) noexcept
{
    using namespace FuzzConstants;
    return v >= 0.0f ? std::tanh (v) : germaniumNegativeScale * std::tanh (v / germaniumNegativeScale);
}

float siliconCurve (float v) noexcept
{
    using namespace FuzzConstants;
    return v >= 0.0f ? siliconKnee (v) : -siliconNegativeScale * siliconKnee (-v / siliconNegativeScale);
}

float tubeCurve (float v) noexcept
{
    using namespace FuzzConstants;
    return v >= 0.0f ? (1.0f - std::exp (-tubeRisingRate * v)) / tubeRisingRate
                     : tubeFallingScale * std::tanh (v / tubeFallingScale);
}

float fuzzDriveDb (FuzzMode mode, float fuzz) noexcept
{
    // fuzz must not be negative, or the fractional powers give NaN. From 0 to 1, Silicon spans 10
    // to 62 dB.
    switch (mode)
    {
        case FuzzMode::Silicon:   return 52.0f * std::pow (fuzz, 0.8f) + 10.0f;
        case FuzzMode::Tube:      return 42.0f * std::pow (fuzz, 0.9f);
        case FuzzMode::Germanium: break;
    }

    return 48.0f * std::pow (fuzz, 0.8f) + 6.0f;
}

float fuzzDriveGain (FuzzMode mode, float fuzz) noexcept
{
    const auto decibels = fuzzDriveDb (mode, fuzz);
    return decibels > -100.0f ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
}
