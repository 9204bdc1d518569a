/*
 * Looks up one EQ's parameters by joining the given prefix to each shared ID suffix, so the same
 * code serves both EQs.
 */
#include "plugin/EqParameters.h"
#include "plugin/ParameterIds.h"

EqParameters::EqParameters (juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    namespace ids = ParameterIds;
    // Replaces the default-constructed members; load() depends on these lookups having been made.
    lowGain = GuardedParameter (state, prefix + ids::lowGain);
    lowFreq = GuardedParameter (state, prefix + ids::lowFreq);
    midGain = GuardedParameter (state, prefix + ids::midGain);
    midFreq = GuardedParameter (state, prefix + ids::midFreq);
    highGain = GuardedParameter (state, prefix + ids::highGain);
    highFreq = GuardedParameter (state, prefix + ids::highFreq);
    level = GuardedParameter (state, prefix + ids::level);
    midQ = GuardedParameter (state, prefix + ids::midQ);
    on = GuardedParameter (state, prefix + ids::eqOn);
}
