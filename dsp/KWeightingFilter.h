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

// Two weighting filters of one rate side by side, one per lane (left and
// right), so a stereo pair costs one pass. Each lane does the scalar
// filter's operations in the same order, so the results are the same bits.
class KWeightingPair
{
public:
    typedef double Lanes __attribute__ ((vector_size (16)));

    void prepare (double rate) noexcept;
    void reset() noexcept;

    Lanes processSample (Lanes x) noexcept
    {
        return highPass.processSample (shelf.processSample (x));
    }

private:
    struct Stage
    {
        Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        Lanes s1 {}, s2 {};

        void setFrom (const KWeightingFilter::Stage& scalar) noexcept;

        Lanes processSample (Lanes x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    Stage shelf, highPass;
};
