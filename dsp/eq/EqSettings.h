#pragma once

// One three-band EQ's settings as a sub-block sees them, in the parameters'
// own units (dB, Hz, Q; on above 0.5), finite and in range.
struct EqSettings
{
    float lowGain = 0.0f, lowFreq = 0.0f, midGain = 0.0f, midFreq = 0.0f, highGain = 0.0f, highFreq = 0.0f,
          level = 0.0f, midQ = 0.0f, on = 0.0f;
};
