#include "dsp/fuzz/CurveAntiderivative.h"

#include <atomic>
#include <cmath>

namespace
{
    // 5-point Gauss-Legendre on [a, b]: the remainder's slope is smooth
    // between nodes, so this is exact to double rounding.
    template <class Fn>
    double integrate (Fn&& fn, double a, double b) noexcept
    {
        static constexpr double nodes[] = { 0.0, 0.5384693101056831, -0.5384693101056831,
                                            0.9061798459386640, -0.9061798459386640 };
        static constexpr double weights[] = { 0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                              0.2369268850561891, 0.2369268850561891 };
        const auto half = 0.5 * (b - a), middle = 0.5 * (a + b);
        double sum = 0.0;

        for (int i = 0; i < 5; ++i)
            sum += weights[i] * fn (middle + half * nodes[i]);

        return sum * half;
    }

    int fineNodes() noexcept { return (int) (CurveAntiderivative::fineEnd / CurveAntiderivative::fineStep); }

    int coarseNodes() noexcept
    {
        return (int) ((CurveAntiderivative::coarseEnd - CurveAntiderivative::fineEnd) / CurveAntiderivative::coarseStep);
    }

    double germanium (double v) { return v >= 0.0 ? std::tanh (v) : 0.6 * std::tanh (v / 0.6); }
    double germaniumSecondStage (double w) { return std::tanh (1.8 * germanium (w)) / std::tanh (1.8); }
    double siliconKnee (double a) { return a / std::pow (1.0 + std::pow (a, 2.5), 0.4); }
    double silicon (double v) { return v >= 0.0 ? siliconKnee (v) : -0.85 * siliconKnee (-v / 0.85); }
}

CurveAntiderivative::CurveAntiderivative (Curve curveToUse, double positiveLimit, double negativeLimit)
    : f (curveToUse), limits { positiveLimit, negativeLimit }
{
    const auto total = fineNodes() + coarseNodes() + 1;

    for (int s = 0; s < 2; ++s)
    {
        // Along a = |x|: r (a) = R (sign a), dr/da = sign (f (sign a) - L).
        const auto sign = s == 0 ? 1.0 : -1.0;
        const auto limit = limits[s];
        const auto slope = [&] (double a) { return sign * (f (sign * a) - limit); };
        auto& side = sides[s];
        side.value.assign ((size_t) total, 0.0);
        side.slope.assign ((size_t) total, 0.0);

        double a = 0.0;
        side.slope[0] = slope (0.0);

        for (int j = 1; j < total; ++j)
        {
            const auto next = j <= fineNodes() ? j * fineStep : fineEnd + (j - fineNodes()) * coarseStep;
            side.value[(size_t) j] = side.value[(size_t) j - 1] + integrate (slope, a, next);
            side.slope[(size_t) j] = slope (next);
            a = next;
        }
    }
}

bool CurveAntiderivative::locate (double a, int& node, double& step, double& t) const noexcept
{
    if (a < fineEnd)
    {
        step = fineStep;
        const auto position = a * (1.0 / fineStep);
        node = (int) position;
        t = position - node;
        return true;
    }

    if (a < coarseEnd)
    {
        step = coarseStep;
        const auto position = (a - fineEnd) * (1.0 / coarseStep);
        const auto i = (int) position;
        t = position - i;
        node = fineNodes() + i;
        return true;
    }

    return false;
}

double CurveAntiderivative::remainder (double x) const noexcept
{
    const auto& side = sides[x >= 0.0 ? 0 : 1];
    int j = 0;
    double step = 0.0, t = 0.0;

    if (! locate (std::abs (x), j, step, t))
        return side.value.back();

    const auto* v = side.value.data() + j;
    const auto* m = side.slope.data() + j;
    const auto t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * v[0] + (t3 - 2.0 * t2 + t) * step * m[0]
         + (3.0 * t2 - 2.0 * t3) * v[1] + (t3 - t2) * step * m[1];
}

double CurveAntiderivative::tabulatedCurve (double x) const noexcept
{
    const auto negative = x < 0.0;
    const auto& side = sides[negative ? 1 : 0];
    const auto limit = limits[negative ? 1 : 0];
    int j = 0;
    double step = 0.0, t = 0.0;

    if (! locate (std::abs (x), j, step, t))
        return limit;

    // d/da of the Hermite form, back from a = |x| to x.
    const auto* v = side.value.data() + j;
    const auto* m = side.slope.data() + j;
    const auto t2 = t * t;
    const auto along = (6.0 * t2 - 6.0 * t) / step * v[0] + (3.0 * t2 - 4.0 * t + 1.0) * m[0]
                     + (6.0 * t - 6.0 * t2) / step * v[1] + (3.0 * t2 - 2.0 * t) * m[1];
    return limit + (negative ? -along : along);
}

double CurveAntiderivative::antiderivative (double x) const noexcept
{
    return limits[x >= 0.0 ? 0 : 1] * x + remainder (x);
}

double CurveAntiderivative::meanFrom (Point& previous, double x) const noexcept
{
    // Closer than this, the curve at the midpoint is the mean to within
    // f'' dx^2 / 24, far below the float audio.
    constexpr double closest = 1.0e-6;
    const auto x0 = previous.input, r0 = previous.remainder;
    const auto dx = x - x0;

    if (! (std::abs (dx) > closest))
    {
        // A held input (silence) needs no new lookup.
        if (dx < 0.0 || dx > 0.0)
            previous = pointAt (x);

        return tabulatedCurve (0.5 * (x0 + x));
    }

    const auto r1 = remainder (x);
    previous = { x, r1 };

    if ((x0 >= 0.0) == (x >= 0.0))
        return limits[x >= 0.0 ? 0 : 1] + (r1 - r0) / dx;

    return (limits[x >= 0.0 ? 0 : 1] * x + r1 - limits[x0 >= 0.0 ? 0 : 1] * x0 - r0) / dx;
}

const CurveAntiderivative& germaniumAntiderivative()
{
    static const CurveAntiderivative table (germanium, 1.0, -0.6);
    return table;
}

const CurveAntiderivative& germaniumSecondStageAntiderivative()
{
    static const CurveAntiderivative table (germaniumSecondStage, 1.0, std::tanh (-1.8 * 0.6) / std::tanh (1.8));
    return table;
}

const CurveAntiderivative& siliconAntiderivative()
{
    static const CurveAntiderivative table (silicon, 1.0, -0.85);
    return table;
}

namespace
{
    std::atomic<bool> tablesBuilt { false };
}

void buildAntiderivativeTables()
{
    germaniumAntiderivative();
    germaniumSecondStageAntiderivative();
    siliconAntiderivative();
    tablesBuilt.store (true, std::memory_order_release);
}

bool antiderivativeTablesBuilt() noexcept
{
    return tablesBuilt.load (std::memory_order_acquire);
}

double expanderMean (double d0, double d1, double epsilon) noexcept
{
    const auto expand = [epsilon] (double d) { const auto m = std::abs (d); return m / (m + epsilon) * d; };
    const auto dd = d1 - d0;

    if (! (dd < 0.0 || dd > 0.0))
        return expand (d1);

    // The expander is odd: both inputs negative is the mirror of both positive.
    if ((d0 >= 0.0) == (d1 >= 0.0))
    {
        const auto sign = d1 >= 0.0 ? 1.0 : -1.0;
        const auto a0 = sign * d0, a1 = sign * d1, da = sign * dd;
        // For a >= 0, d^2 / (d + e) = d - e + e^2 / (d + e); its mean over
        // [a0, a1], with the logarithm's difference as log1p for accuracy.
        // log1p (r) / da with r = da / (epsilon + a0). Mostly r is tiny (a
        // held level far above epsilon): four terms of the series are exact
        // to 1e-10 there; else log1p in float, whose relative error only
        // scales a term below epsilon.
        const auto r = da / (epsilon + a0);
        const auto logOverDa = std::abs (r) < 0.01 ? (1.0 - r * (0.5 - r * (1.0 / 3.0 - r * 0.25))) / (epsilon + a0)
                                                   : (double) std::log1p ((float) r) / da;
        return sign * (0.5 * (a0 + a1) - epsilon + epsilon * epsilon * logOverDa);
    }

    // Across 0 the inputs are at least |dd| apart in total: the plain
    // difference of antiderivatives is well conditioned.
    const auto antiderivative = [epsilon] (double d)
    {
        const auto m = std::abs (d);
        return 0.5 * m * m - epsilon * m + epsilon * epsilon * std::log1p (m / epsilon);
    };
    return (antiderivative (d1) - antiderivative (d0)) / dd;
}
