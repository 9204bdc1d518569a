#pragma once

#include <algorithm>
#include <cstdint>

// The three fuzz characters, numbered as the choices of the `mode` parameter.
enum class FuzzMode : std::int32_t
{
    Germanium = 0,
    Silicon = 1,
    Tube = 2
};

// The audio thread truncates the raw choice value; the clamp only guards the
// per-mode tables.
inline FuzzMode fuzzModeFromValue (float rawModeValue) noexcept
{
    return (FuzzMode) std::clamp ((int) rawModeValue, 0, 2);
}
