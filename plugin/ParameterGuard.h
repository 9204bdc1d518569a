#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

#if defined(__FAST_MATH__)
 #error "The parameter guard must see NaN and infinity: build without fast-math"
#endif

// A raw parameter handle the audio thread can trust. A host, a saved state or
// automation may hand a parameter NaN or infinity, and JUCE's range clamp lets
// NaN through: such a value reads as the parameter's default, anything else is
// clamped into the parameter's range.
class GuardedParameter
{
public:
    GuardedParameter() = default;

    // Message thread: looks the parameter up once and keeps its range and default.
    GuardedParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        raw = state.getRawParameterValue (id);
        jassert (parameter != nullptr && raw != nullptr);

        const auto& range = parameter->getNormalisableRange();
        minimum = range.start;
        maximum = range.end;
        fallback = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    float load() const noexcept
    {
        const auto value = raw->load (std::memory_order_relaxed);

        if (! std::isfinite (value))
            return fallback;

        return juce::jlimit (minimum, maximum, value);
    }

private:
    const std::atomic<float>* raw = nullptr;
    float minimum = 0.0f, maximum = 0.0f, fallback = 0.0f;
};
