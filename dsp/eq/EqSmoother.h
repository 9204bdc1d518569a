#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// A two-stage one-pole glide for one EQ parameter. Frequencies and Q glide in
// the log domain so that a sweep sounds even across octaves.
struct EqSmoother
{
    float rawValue = 0.0f;
    bool active = false;
    double target = 0.0;
    double stage1 = 0.0;
    double stage2 = 0.0;
    double coeff = 1.0;
    bool logDomain = false;

    void setCoefficient (double sampleRate) noexcept
    {
        coeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.006)); // 6 ms per stage
    }

    void snapTo (float value, bool useLogDomain) noexcept
    {
        logDomain = useLogDomain;
        rawValue = value;
        target = toDomain (value);
        stage1 = target;
        stage2 = target;
        active = false;
    }

    // Starts a glide from wherever the stages are; NaN compares unequal, so it
    // counts as a change.
    void noteValue (float value) noexcept
    {
        if (! juce::exactlyEqual (value, rawValue))
        {
            rawValue = value;
            target = toDomain (value);
            active = true;
        }
    }

    void step() noexcept
    {
        stage1 += (target - stage1) * coeff;
        stage2 += (stage1 - stage2) * coeff;

        if (std::abs (target - stage1) < 1.0e-5 && std::abs (target - stage2) < 1.0e-5)
        {
            stage1 = target;
            stage2 = target;
            active = false;
        }
    }

    double value() const noexcept
    {
        if (! active)
            return rawValue;

        return logDomain ? std::exp (stage2) : stage2;
    }

private:
    double toDomain (float value) const noexcept
    {
        return logDomain ? std::log ((double) value) : (double) value;
    }
};
