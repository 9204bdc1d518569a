#pragma once

#include "dsp/chain/FuzzChainSettings.h"
#include "plugin/EqParameters.h"
#include "plugin/ParameterGuard.h"

// Every parameter the signal chain takes, looked up once and read on the
// audio thread, once per sub-block, into the chain's settings.
class ChainParameters
{
public:
    // Message thread, when the processor is built.
    explicit ChainParameters (juce::AudioProcessorValueTreeState& state);

    // Through the guards: finite and in range.
    FuzzChainSettings read() const noexcept;

private:
    GuardedParameter fuzz, tone, gate, gateRelease, gateFloor, volume, mix, autogain, bypass, mode;
    EqParameters inputEq, outputEq;
};
