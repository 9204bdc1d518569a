#include "dsp/autogain/KWeightingFilter.h"

#include <cmath>

// The published 48 kHz coefficients of the weighting come from these analogue
// corner frequencies, Qs and shelf gain; designing from them keeps the
// response right at every rate.
void KWeightingFilter::prepare (double rate) noexcept
{
    {
        const auto q = 0.7071752369554196;
        const auto vh = std::pow (10.0, 0.19999219269866736);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto k = std::tan (5284.078578647628 / rate); // pi * 1681.974450955533 Hz
        const auto a0 = 1.0 + k / q + k * k;

        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }

    {
        const auto q = 0.5003270373238773;
        const auto k = std::tan (119.8061151453059 / rate); // pi * 38.13547087602444 Hz
        const auto a0 = 1.0 + k / q + k * k;

        // The numerator stays unnormalised, as in the published design.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }

    reset();
}

void KWeightingFilter::reset() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}
