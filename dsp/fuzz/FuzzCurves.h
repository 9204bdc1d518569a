#pragma once

#include "dsp/fuzz/FuzzMode.h"

// The transfer curves of the fuzz models and their drive law.
//
// The curves live out of line on purpose: the models subtract each curve's
// value at its operating point, and that value has to be computed by the very
// same code as the running signal. An inlined call with a constant argument
// could be folded by the compiler to a differently rounded value, and silence
// would no longer come out as exactly 0.
float germaniumCurve (float v) noexcept;   // saturates at +1 and -0.6
float siliconCurve (float v) noexcept;     // saturates at +1 and -0.85
float tubeCurve (float v) noexcept;        // saturates at +2/3 and -1.4

// Drive in dB for a smoothed fuzz value from 0 to 1.
float fuzzDriveDb (FuzzMode mode, float fuzz) noexcept;

// The linear drive gain handed to FuzzModel::processSample.
float fuzzDriveGain (FuzzMode mode, float fuzz) noexcept;
