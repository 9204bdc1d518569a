#pragma once

#include "dsp/eq/EqSettings.h"

// Everything the chain takes from its settings once per sub-block, in the
// parameters' own units, finite and in range: the processor reads them from
// its parameters, a test or tool may fill them in directly.
struct FuzzChainSettings
{
    float fuzz = 0.0f, tone = 0.0f, gate = 0.0f, gateRelease = 0.0f, gateFloor = 0.0f,
          volume = 0.0f, mix = 0.0f, autogain = 0.0f, bypass = 0.0f, mode = 0.0f;
    EqSettings inputEq, outputEq;
    // The high quality fuzz (16x, anti-aliased curves) instead of the
    // standard 4x one; not a parameter but a setting of the instance.
    bool highQuality = false;
};
