#pragma once

#include "dsp/eq/ThreeBandEq.h"
#include "plugin/EqParameters.h"

// A ThreeBandEq fed from a processor's parameters, as the processor feeds
// its own: the settings read at prepare and once per sub-block.
struct ParameterEq : ThreeBandEq
{
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
    {
        parameters = EqParameters (state, prefix);
    }

    void prepare (double rate) noexcept { ThreeBandEq::prepare (rate, parameters.load()); }
    void pollParameters() noexcept { noteSettings (parameters.load()); }

    EqParameters parameters;
};
