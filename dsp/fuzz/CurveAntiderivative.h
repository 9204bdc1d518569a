#pragma once

#include <vector>

// A saturating curve f with its antiderivative F, for first-order
// antiderivative anti-aliasing: a curve applied between two samples gives
// the mean of f over the straight line joining their inputs,
// (F (x1) - F (x0)) / (x1 - x0), instead of f (x1). That mean is the curve
// followed by a one-sample box filter in continuous time, which takes the
// harmonics near multiples of the rate (the ones that fold back into the
// audio band) far down before they are sampled.
//
// F is kept as the line L x (L the curve's limit on the side of x) plus a
// bounded remainder R, tabulated in double with its slope on a fine grid near
// 0 and a coarse one further out (cubic Hermite between nodes). The quotient
// then reads L + (R (x1) - R (x0)) / (x1 - x0) for inputs on one side, which
// stays exact however large the inputs get.
class CurveAntiderivative
{
public:
    using Curve = double (*) (double);

    // f saturates at positiveLimit for large inputs, negativeLimit for large
    // negative ones; beyond the table the remainder is taken as constant.
    CurveAntiderivative (Curve f, double positiveLimit, double negativeLimit);

    // An input and its remainder, kept from one sample to the next so that
    // each sample looks the table up once.
    struct Point
    {
        double input = 0.0, remainder = 0.0;
    };

    Point pointAt (double x) const noexcept { return { x, remainder (x) }; }

    double curve (double x) const noexcept { return f (x); }
    double antiderivative (double x) const noexcept;

    // The curve as the table has it (the line's slope plus the remainder's),
    // within 1e-7 of curve (x).
    double tabulatedCurve (double x) const noexcept;

    // The mean of the curve between the previous point and x, which then
    // becomes the previous point; the tabulated curve at the midpoint when
    // the two are too close for the quotient.
    double meanFrom (Point& previous, double x) const noexcept;

    // The same for two inputs.
    double mean (double x0, double x1) const noexcept
    {
        auto previous = pointAt (x0);
        return meanFrom (previous, x1);
    }

    static constexpr double fineStep = 1.0 / 256.0, fineEnd = 32.0;
    static constexpr double coarseStep = 0.25, coarseEnd = 4096.0;

private:
    struct Side
    {
        // Remainder and its slope at |x| = node, for the side's sign.
        std::vector<double> value, slope;
    };

    double remainder (double x) const noexcept;

    // Where |x| falls: the node below it, the step there and the fraction
    // of it; false beyond the table.
    bool locate (double a, int& node, double& step, double& t) const noexcept;

    Curve f;
    double limits[2];   // positive side, negative side
    Side sides[2];
};

// The curves the high quality runs with antiderivatives, in double: the
// Germanium curve, Germanium's whole second stage (tanh (1.8 g) / tanh (1.8))
// and the Silicon curve. Built once per process, on first use.
const CurveAntiderivative& germaniumAntiderivative();
const CurveAntiderivative& germaniumSecondStageAntiderivative();
const CurveAntiderivative& siliconAntiderivative();

// Builds the three tables (some 150 million instructions, so only once the
// high quality is chosen, never for the standard one), on the thread that
// chose it and before the audio thread may run it. Safe to call again and
// from several threads.
void buildAntiderivativeTables();
bool antiderivativeTablesBuilt() noexcept;

// The small-signal expander d |d| / (|d| + epsilon) averaged between d0 and
// d1, in closed form.
double expanderMean (double d0, double d1, double epsilon) noexcept;
