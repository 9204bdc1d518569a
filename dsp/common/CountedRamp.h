#pragma once

#include "dsp/common/ParameterRamp.h"

// A parameter ramp that can tell how many steps it has left, so a block can
// be cut exactly where the ramp arrives.
class CountedRamp : public ParameterRamp
{
public:
    int getStepsRemaining() const noexcept { return countdown; }
};
