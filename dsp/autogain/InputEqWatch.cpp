/*
 * Compares the input EQ's settings with a stored copy and updates that copy, so one change is
 * reported once.
 */
#include "dsp/autogain/InputEqWatch.h"

#include <juce_core/juce_core.h>

#include <cmath>

void InputEqWatch::snapshot (const EqSettings& settings) noexcept
{
    lastSeen = watched (settings);
}

bool InputEqWatch::poll (const EqSettings& settings) noexcept
{
    const auto values = watched (settings);
    bool changed = false;

    // No early exit: every changed value must be stored, or the next poll would report it again.
    for (size_t i = 0; i < (size_t) midQ; ++i)
    {
        if (! juce::exactlyEqual (values[i], lastSeen[i]))
        {
            lastSeen[i] = values[i];
            changed = true;
        }
    }

    // A narrower or wider band with no gain changes nothing audible.
    if (! juce::exactlyEqual (values[midQ], lastSeen[midQ]))
    {
        lastSeen[midQ] = values[midQ];

        // The loop has already stored the new mid gain.
        if (std::abs (lastSeen[midGain]) >= 0.05f)
            changed = true;
    }

    return changed;
}
