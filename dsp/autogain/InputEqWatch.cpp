#include "dsp/autogain/InputEqWatch.h"
#include "dsp/common/ParameterRamp.h"
#include "plugin/ParameterIds.h"

#include <cmath>

InputEqWatch::InputEqWatch (juce::AudioProcessorValueTreeState& state)
{
    using namespace ParameterIds;
    const juce::String prefix (inputEqPrefix);
    const char* suffixes[numWatched] = { ParameterIds::lowGain, ParameterIds::lowFreq, ParameterIds::midGain,
                                         ParameterIds::midFreq, ParameterIds::highGain, ParameterIds::highFreq,
                                         ParameterIds::level, ParameterIds::midQ };

    for (size_t i = 0; i < handles.size(); ++i)
        handles[i] = GuardedParameter (state, prefix + suffixes[i]);

    eqOnHandle = GuardedParameter (state, prefix + eqOn);
}

void InputEqWatch::snapshot() noexcept
{
    for (size_t i = 0; i < handles.size(); ++i)
        lastSeen[i] = handles[i].load();
}

bool InputEqWatch::poll() noexcept
{
    bool changed = false;

    for (size_t i = 0; i < (size_t) midQ; ++i)
    {
        const auto value = handles[i].load();

        if (! juce::exactlyEqual (value, lastSeen[i]))
        {
            lastSeen[i] = value;
            changed = true;
        }
    }

    // A narrower or wider band with no gain changes nothing audible.
    const auto q = handles[midQ].load();

    if (! juce::exactlyEqual (q, lastSeen[midQ]))
    {
        lastSeen[midQ] = q;

        if (std::abs (lastSeen[midGain]) >= 0.05f)
            changed = true;
    }

    return changed;
}

bool InputEqWatch::isEqOn() const noexcept
{
    return isSwitchOn (eqOnHandle.load());
}
