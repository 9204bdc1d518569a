#include "dsp/fuzz/CurveAntiderivative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The tabulated antiderivatives and the averaged curves against plain
// numerical integration of the curves, written out again here.
namespace
{
    double germanium (double v) { return v >= 0.0 ? std::tanh (v) : 0.6 * std::tanh (v / 0.6); }
    double germaniumSecond (double w) { return std::tanh (1.8 * germanium (w)) / std::tanh (1.8); }
    double knee (double a) { return a / std::pow (1.0 + std::pow (a, 2.5), 0.4); }
    double silicon (double v) { return v >= 0.0 ? knee (v) : -0.85 * knee (-v / 0.85); }

    // Composite Simpson over [a, b], split at 0 where the curves change form.
    double integral (const std::function<double (double)>& f, double a, double b)
    {
        if (a < 0.0 && b > 0.0)
            return integral (f, a, 0.0) + integral (f, 0.0, b);
        if (a > 0.0 && b < 0.0)
            return -integral (f, b, a);

        // Pieces of at most one unit, 400 intervals each: the curves bend
        // within a few units of 0 and are nearly straight further out.
        const auto pieces = std::max (1, (int) std::ceil (std::abs (b - a)));
        double total = 0.0;

        for (int p = 0; p < pieces; ++p)
        {
            const auto from = a + (b - a) * p / pieces, to = a + (b - a) * (p + 1) / pieces;
            const int n = 400;
            const auto h = (to - from) / n;
            double sum = f (from) + f (to);

            for (int i = 1; i < n; ++i)
                sum += f (from + i * h) * (i % 2 == 1 ? 4.0 : 2.0);

            total += sum * h / 3.0;
        }

        return total;
    }

    struct Table
    {
        const char* name;
        const CurveAntiderivative& table;
        std::function<double (double)> curve;
    };

    std::vector<Table> tables()
    {
        return { { "germanium", germaniumAntiderivative(), germanium },
                 { "germanium second stage", germaniumSecondStageAntiderivative(), germaniumSecond },
                 { "silicon", siliconAntiderivative(), silicon } };
    }
}

TEST (CurveAntiderivative, IsTheIntegralOfTheCurve)
{
    // Near 0, on nodes and between them, across the fine/coarse boundary at
    // 32 and beyond the table's end at 4096.
    const double points[] = { 1.0e-4, 0.0039, 0.23, -0.6, 1.0, -2.5, 5.5, -9.0, 31.99, 32.01, -47.3, 200.0, 4095.0, -5000.0 };

    for (const auto& t : tables())
        for (const auto x : points)
        {
            const auto expected = integral (t.curve, 0.0, x);
            // Beyond the table the remainder is frozen: the curves are
            // saturated there to far below 1e-6 a unit.
            const auto tolerance = std::abs (x) > 4096.0 ? 1.0e-4 : 1.0e-9 * std::max (1.0, std::abs (x));
            EXPECT_NEAR (t.table.antiderivative (x), expected, tolerance) << t.name << " at " << x;
        }
}

TEST (CurveAntiderivative, MeanIsTheCurvesAverageOverTheStep)
{
    struct Step
    {
        double x0, x1;
    };

    // Small and large steps on one side, across 0, far out in saturation,
    // backwards, and steps too small for the quotient.
    const Step steps[] = { { 0.1, 0.2 }, { -0.2, 0.3 }, { 0.3, -0.2 }, { 2.0, 2.0001 }, { -3.0, -2.9 },
                           { 30.0, 30.0000001 }, { 25.0, 40.0 }, { -40.0, 25.0 }, { 0.5, 0.5 + 1.0e-7 },
                           { 0.115, 0.115 }, { 100.0, 100.00001 }, { -1.0e-3, 1.0e-3 } };

    for (const auto& t : tables())
        for (const auto& s : steps)
        {
            const auto dx = s.x1 - s.x0;
            const auto expected = std::abs (dx) > 1.0e-5 ? integral (t.curve, s.x0, s.x1) / dx
                                                         : t.curve (0.5 * (s.x0 + s.x1));
            EXPECT_NEAR (t.table.mean (s.x0, s.x1), expected, 2.0e-7)
                << t.name << " from " << s.x0 << " to " << s.x1;
        }
}

TEST (CurveAntiderivative, ExpanderMeanIsItsAverageOverTheStep)
{
    const auto expand = [] (double e) { return [e] (double d) { return std::abs (d) / (std::abs (d) + e) * d; }; };
    const double epsilons[] = { 0.016, 0.01 };
    const double steps[][2] = { { 0.0, 0.0 }, { 0.0, 0.01 }, { 0.001, 0.002 }, { -0.002, -0.001 }, { -0.3, 0.2 },
                                { 0.8, 0.8000001 }, { 0.8, 0.81 }, { -0.8, -0.7 }, { 1.5, -1.5 }, { 0.005, 0.5 } };

    for (const auto e : epsilons)
        for (const auto& s : steps)
        {
            const auto dx = s[1] - s[0];
            const auto expected = std::fpclassify (dx) == FP_ZERO ? expand (e) (s[0]) : integral (expand (e), s[0], s[1]) / dx;
            EXPECT_NEAR (expanderMean (s[0], s[1], e), expected, 1.0e-9) << "epsilon " << e << " from " << s[0]
                                                                          << " to " << s[1];
        }
}
