#include "dsp/eq/EqBiquad.h"

void EqBiquad::setSettled (const std::array<float, 6>& c) noexcept
{
    const auto inverseA0 = 1.0f / c[3];
    // A band at 0 dB has b equal to a; its b0 is then exactly 1, not a
    // rounding away, so the band is the identity bit for bit, as the ramp
    // form is.
    b0 = ! (c[0] < c[3] || c[3] < c[0]) ? 1.0f : c[0] * inverseA0;
    b1 = c[1] * inverseA0;
    b2 = c[2] * inverseA0;
    a1 = c[4] * inverseA0;
    a2 = c[5] * inverseA0;
}

void EqBiquad::setRamp (const std::array<double, 6>& c) noexcept
{
    const auto inverseA0 = 1.0 / c[3];
    b0d = c[0] * inverseA0;
    b1d = c[1] * inverseA0;
    b2d = c[2] * inverseA0;
    a1d = c[4] * inverseA0;
    a2d = c[5] * inverseA0;
    rampMode = true;
}

void EqBiquad::handOverToSettled() noexcept
{
    rampMode = false;
    s1 = (float) ((double) b1 * x1 - (double) a1 * y1 + (double) b2 * x2 - (double) a2 * y2);
    s2 = (float) ((double) b2 * x1 - (double) a2 * y1);
}

void EqBiquad::clearHistory() noexcept
{
    s1 = s2 = 0.0f;
    x1 = x2 = y1 = y2 = 0.0;
}
