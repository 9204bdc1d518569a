#pragma once

// The fuzz models' shaping constants, shared by the scalar model and the
// vector kernels (plain constants only: the per-target sources include this).
namespace FuzzConstants
{
    // Operating points: they make each curve act asymmetrically.
    constexpr float germaniumFirstOffset = 0.23f;
    constexpr float germaniumSecondOffset = 0.115f;
    constexpr float siliconFirstOffset = 0.14f;
    constexpr float siliconSecondOffset = 0.07f;
    constexpr float tubeFirstOffset = -0.22f;
    constexpr float tubeSecondOffset = -0.2f;

    // The small-signal expanders' epsilon.
    constexpr float germaniumExpander = 0.016f;
    constexpr float siliconExpander = 0.01f;
}
