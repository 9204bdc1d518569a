/*
 * Binds the chain's parameters to their IDs once, then copies their present values into a plain
 * settings struct on request.
 */
#include "plugin/ChainParameters.h"
#include "plugin/ParameterIds.h"

ChainParameters::ChainParameters (juce::AudioProcessorValueTreeState& state)
    : fuzz (state, ParameterIds::fuzz),
      tone (state, ParameterIds::tone),
      gate (state, ParameterIds::gate),
      gateRelease (state, ParameterIds::gateRelease),
      gateFloor (state, ParameterIds::gateFloor),
      volume (state, ParameterIds::volume),
      mix (state, ParameterIds::mix),
      autogain (state, ParameterIds::autogain),
      bypass (state, ParameterIds::bypass),
      mode (state, ParameterIds::mode),
      inputEq (state, ParameterIds::inputEqPrefix),
      outputEq (state, ParameterIds::outputEqPrefix)
{
}

// Each value is loaded on its own, so a change arriving midway can leave new values beside old
// ones until the next read.
FuzzChainSettings ChainParameters::read() const noexcept
{
    FuzzChainSettings s;
    s.fuzz = fuzz.load();
    s.tone = tone.load();
    s.gate = gate.load();
    s.gateRelease = gateRelease.load();
    s.gateFloor = gateFloor.load();
    s.volume = volume.load();
    s.mix = mix.load();
    s.autogain = autogain.load();
    s.bypass = bypass.load();
    s.mode = mode.load();
    s.inputEq = inputEq.load();
    s.outputEq = outputEq.load();
    return s;
}
