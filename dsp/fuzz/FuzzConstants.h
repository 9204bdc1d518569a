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

    // The curves: Germanium's negative side is 0.6 tanh (v / 0.6), Silicon's
    // the knee scaled by 0.85; Tube rises as (1 - e^(-1.5 v)) / 1.5 and falls
    // as 1.4 tanh (v / 1.4).
    constexpr float germaniumNegativeScale = 0.6f;
    constexpr float siliconNegativeScale = 0.85f;
    constexpr float tubeRisingRate = 1.5f;
    constexpr float tubeFallingScale = 1.4f;

    // Germanium and Silicon: the expanded signal's gain into the second curve.
    constexpr float germaniumInterstageGain = 1.5f;
    constexpr float siliconInterstageGain = 1.5f;

    // Germanium's second stage, tanh (1.8 g (w)) / tanh (1.8): the divisor
    // as the float nearest to it.
    constexpr float germaniumSecondDrive = 1.8f;
    constexpr float tanhOfGermaniumSecondDrive = 0.946806013f;

    // Silicon's presence: the part above the 1800 Hz low-pass, added again.
    constexpr float siliconPresenceAmount = 0.6f;

    // Tube: the bias envelope's pull on the first operating point, the
    // second stage's gain and how far the level envelope lowers it, and the
    // output gain.
    constexpr float tubeBiasPull = 0.54f;
    constexpr float tubeSecondGain = 1.2f;
    constexpr float tubeLevelCompression = 0.6f;
    constexpr float tubeOutputGain = 1.3f;
}
