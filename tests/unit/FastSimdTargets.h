#pragma once

#include "dsp/simd/SimdTarget.h"

#include <vector>

// Every vector target this machine runs, so a test covers each of them in
// the same run and a fault in one cannot hide behind another.
inline std::vector<SimdTarget> fastSimdTargets()
{
    SimdTarget all[4];
    std::vector<SimdTarget> fast;

    for (int i = 0, n = supportedSimdTargets (all); i < n; ++i)
        if (all[i] != SimdTarget::reference)
            fast.push_back (all[i]);

    return fast;
}
