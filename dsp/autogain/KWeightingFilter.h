#pragma once

// The loudness weighting of ITU-R BS.1770 (a +4 dB high shelf followed by a
// 38 Hz high-pass), in double precision, designed for any rate.
class KWeightingFilter
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;

    double processSample (double x) noexcept
    {
        return highPass.processSample (shelf.processSample (x));
    }

    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double processSample (double x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    const Stage& getShelf() const noexcept { return shelf; }
    const Stage& getHighPass() const noexcept { return highPass; }

private:
    Stage shelf, highPass;
};
