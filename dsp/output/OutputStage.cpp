/*
 * Works out the loudness correction for a partial blend from the correlation of dry and wet.
 */
#include "dsp/output/OutputStage.h"

#include <algorithm>
#include <cmath>

float OutputStage::mixCompensation (bool calibrated, float mix, float volume,
                                    double dryEnergy, double wetEnergy, double crossEnergy) noexcept
{
    if (! calibrated || mix <= 0.0f || mix >= 1.0f)
        return 1.0f;

    const auto m = (double) mix;
    const auto v = (double) volume;

    auto r = crossEnergy / (std::sqrt (dryEnergy * wetEnergy) + 1.0e-20);
    r = std::min (r, 1.0);
    r = std::max (r, -1.0);

    // With m = 0.5, v = 1 and r = 0, power is 0.5 and target 1, so the gain is about 1.414.
    const auto power = std::max ((1.0 - m) * (1.0 - m) + m * m * v * v + 2.0 * m * (1.0 - m) * v * r, 1.0e-9);
    const auto target = (1.0 - m) + m * v * v;
    return (float) std::min (std::sqrt (target / power), 2.0);
}
