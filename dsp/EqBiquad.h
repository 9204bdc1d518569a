#pragma once

#include <array>

// One band of one channel. While its parameters glide the band runs a double
// direct form I with per-sample coefficients; once settled it runs a cheaper
// float transposed form II. Both forms keep the same input/output history so
// either can take over from the other without a click.
struct EqBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    double b0d = 1.0, b1d = 0.0, b2d = 0.0, a1d = 0.0, a2d = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    bool rampMode = false;

    // Coefficients as the designs return them: b0, b1, b2, a0, a1, a2.
    void setSettled (const std::array<float, 6>& c) noexcept;
    void setRamp (const std::array<double, 6>& c) noexcept;

    // Switches to the settled form, deriving its states from the history so
    // the output continues as if it had always run with these coefficients.
    void handOverToSettled() noexcept;

    void clearHistory() noexcept;

    float processSample (float x) noexcept;
};
