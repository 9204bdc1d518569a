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

    // Settled with b equal to a (a band at 0 dB): the identity but for b0,
    // which the normalisation by a0 may leave a rounding from 1.
    bool isIdentity() const noexcept
    {
        const auto same = [] (float a, float b) { return ! (a < b || b < a); };
        const auto offset = b0 - 1.0f;
        return ! rampMode && same (b1, a1) && same (b2, a2) && offset <= 2.5e-7f && offset >= -2.5e-7f;
    }

    float largestState() const noexcept
    {
        const auto m1 = s1 < 0.0f ? -s1 : s1, m2 = s2 < 0.0f ? -s2 : s2;
        return m1 > m2 ? m1 : m2;
    }

    // The history an identity band leaves after passing its input.
    void keepPassedHistory (double beforeLast, double last) noexcept
    {
        x2 = y2 = beforeLast;
        x1 = y1 = last;
    }

private:
    // The settled form's coefficients and states as a local copy: stores to
    // the samples could otherwise alias the states and keep them in memory.
    struct Settled
    {
        float b0, b1, b2, a1, a2, s1, s2;

        // The settled form's one step, as in processSample.
        float step (float x) noexcept
        {
            const auto y = x * b0 + s1;
            s1 = x * b1 - y * a1 + s2;
            s2 = x * b2 - y * a2;
            return y;
        }
    };

    Settled settled() const noexcept { return { b0, b1, b2, a1, a2, s1, s2 }; }

    void keep (const Settled& form) noexcept
    {
        s1 = form.s1;
        s2 = form.s2;
    }

    struct Inputs
    {
        double beforeLast, last;
    };

    Inputs historyBefore (const float* data, int numSamples) const noexcept
    {
        return { numSamples > 1 ? (double) data[numSamples - 2] : x1, (double) data[numSamples - 1] };
    }

    void historyAfter (Inputs inputs, const float* output, int numSamples) noexcept
    {
        x2 = inputs.beforeLast;
        x1 = inputs.last;
        y2 = numSamples > 1 ? (double) output[numSamples - 2] : y1;
        y1 = output[numSamples - 1];
    }

public:

    float processSample (float x) noexcept
    {
        double y;

        if (rampMode)
        {
            y = x1 * b1d + (double) x * b0d + x2 * b2d - y1 * a1d - y2 * a2d;
        }
        else
        {
            const auto yf = x * b0 + s1;
            s1 = x * b1 - yf * a1 + s2;
            s2 = x * b2 - yf * a2;
            y = yf;
        }

        x2 = x1;
        y2 = y1;
        y1 = y;
        x1 = x;
        return (float) y;
    }

    // A run of samples in place through the settled form: the same
    // arithmetic as processSample, with the history taken once at the end.
    void processSettled (float* data, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const auto history = historyBefore (data, numSamples);
        auto form = settled();

        for (int i = 0; i < numSamples; ++i)
            data[i] = form.step (data[i]);

        keep (form);
        historyAfter (history, data, numSamples);
    }

    // Two filters over two runs of samples at once, for two channels.
    static void processSettled (EqBiquad& f, float* first, EqBiquad& g, float* second, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const auto historyF = f.historyBefore (first, numSamples);
        const auto historyG = g.historyBefore (second, numSamples);
        auto formF = f.settled();
        auto formG = g.settled();

        for (int i = 0; i < numSamples; ++i)
        {
            first[i] = formF.step (first[i]);
            second[i] = formG.step (second[i]);
        }

        f.keep (formF);
        g.keep (formG);

        f.historyAfter (historyF, first, numSamples);
        g.historyAfter (historyG, second, numSamples);
    }
};
