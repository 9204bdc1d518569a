#pragma once

// The loudness weighting as published for 48 kHz (ITU-R BS.1770-4, tables 1
// and 2), in direct form I: a yardstick of the tests' own, independent of the
// estimator's filter.
class PublishedKWeighting
{
public:
    double process (double x) noexcept
    {
        return highPass.process (shelf.process (x));
    }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
};
