#include "dsp/simd/CurveKernelTable.h"
#include "dsp/simd/SimdTarget.h"
#include "tests/unit/FastSimdTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// Every fast target's curve kernels against the maths library in double,
// over everything the fuzz models can feed them: sanitised input up to 64,
// doubled by the input high-pass, times a drive root of at most 36.
namespace
{
    constexpr double reach = 5000.0;

    // A fine uniform grid around the bend of every curve, then ever larger
    // magnitudes out to the edge, both signs, and the exact edges.
    std::vector<float> grid (double from, double to)
    {
        std::vector<float> values;

        for (double x = std::max (from, -20.0); x <= std::min (to, 20.0); x += 1.0 / 65536.0)
            values.push_back ((float) x);

        for (double m = 20.0; m <= reach; m *= 1.0001)
            for (const auto x : { m, -m })
                if (x >= from && x <= to)
                    values.push_back ((float) x);

        for (const auto x : { from, to, 0.0, -0.0 })
            if (x >= from && x <= to)
                values.push_back ((float) x);

        return values;
    }

    struct CurveCase
    {
        const char* name;
        CurveEvaluator CurveKernelTable::*kernel;
        double from, to;
        std::function<double (double)> exact;
        double tolerance;       // absolute, or relative to max (1, |exact|) when scaled
        bool scaled = false;
    };

    double germanium (double v) { return v >= 0.0 ? std::tanh (v) : 0.6 * std::tanh (v / 0.6); }

    double siliconKnee (double a) { return a / std::pow (1.0 + std::pow (std::abs (a), 2.5), 0.4); }

    double silicon (double v) { return v >= 0.0 ? siliconKnee (v) : -0.85 * siliconKnee (-v / 0.85); }

    double tube (double v) { return v >= 0.0 ? (1.0 - std::exp (-1.5 * v)) / 1.5 : 1.4 * std::tanh (v / 1.4); }
}

TEST (SimdCurves, MatchTheMathsLibraryOnEveryTarget)
{
    const CurveCase cases[] = {
        { "tanh", &CurveKernelTable::tanh, -reach, reach, [] (double x) { return std::tanh (x); }, 1.0e-7 },
        { "exp", &CurveKernelTable::exp, -87.0, 0.0, [] (double x) { return std::exp (x); }, 1.0e-7 },
        { "exp (rising)", &CurveKernelTable::exp, 0.0, 88.0, [] (double x) { return std::exp (x); }, 3.0e-7, true },
        { "log", &CurveKernelTable::log, 1.0e-3, reach, [] (double x) { return std::log (x); }, 2.0e-7, true },
        { "Silicon knee", &CurveKernelTable::siliconKnee, 0.0, reach, siliconKnee, 2.0e-7 },
        { "Germanium curve", &CurveKernelTable::germanium, -reach, reach, germanium, 1.0e-7 },
        { "Silicon curve", &CurveKernelTable::silicon, -reach, reach, silicon, 2.0e-7 },
        { "Tube curve", &CurveKernelTable::tube, -reach, reach, tube, 3.0e-7 },
        { "Tube past -0.2", &CurveKernelTable::tubePastSecondOffset, -reach, reach,
          [] (double a) { return tube (a + (double) -0.2f); }, 6.0e-7 },
        { "tanh within 7.9", &CurveKernelTable::tanhWithinReach, -7.9, 7.9, [] (double x) { return std::tanh (x); }, 4.0e-7 },
        { "tanh clamped", &CurveKernelTable::tanhClamped, -reach, reach, [] (double x) { return std::tanh (x); }, 4.0e-7 },
        { "Germanium rational", &CurveKernelTable::germaniumRational, -reach, reach, germanium, 4.0e-7 },
        { "Tube past -0.22", &CurveKernelTable::tubePastFirstOffset, -reach, reach,
          [] (double a) { return tube (a + (double) -0.22f); }, 6.0e-7 },
    };

    const auto targets = fastSimdTargets();
    ASSERT_FALSE (targets.empty());

    for (const auto target : targets)
    {
        const auto* table = curveKernelsFor (target);
        ASSERT_NE (table, nullptr);

        for (const auto& c : cases)
        {
            const auto input = grid (c.from, c.to);
            std::vector<float> output (input.size());
            (table->*c.kernel) (input.data(), output.data(), (int) input.size());

            double worst = 0.0, worstAt = 0.0;

            for (size_t i = 0; i < input.size(); ++i)
            {
                const auto exact = c.exact ((double) input[i]);
                auto error = std::abs ((double) output[i] - exact);

                if (c.scaled)
                    error /= std::max (1.0, std::abs (exact));

                if (! (error <= worst))
                {
                    worst = error;
                    worstAt = input[i];
                }
            }

            std::printf ("[ %-9s ] %-16s max %s error %.3g (at %.7g)\n", simdTargetName (target), c.name,
                         c.scaled ? "relative" : "absolute", worst, worstAt);
            EXPECT_LE (worst, c.tolerance) << simdTargetName (target) << " " << c.name << " at " << worstAt;
        }

        // The square root is the instruction itself: exact.
        const std::vector<float> roots { 0.0f, 1.0e-30f, 0.25f, 2.0f, 3.0f, 1000.0f, 4.0e9f };
        std::vector<float> rooted (roots.size());
        table->sqrt (roots.data(), rooted.data(), (int) roots.size());

        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_EQ (rooted[i], std::sqrt (roots[i])) << simdTargetName (target);
    }
}

TEST (SimdCurves, ZeroAndTheSignsStayExact)
{
    for (const auto target : fastSimdTargets())
    {
        const auto* table = curveKernelsFor (target);
        const float zeros[] = { 0.0f };
        float out = 1.0f;

        for (const auto kernel : { table->tanh, table->germanium, table->silicon, table->tube, table->siliconKnee })
        {
            kernel (zeros, &out, 1);
            EXPECT_EQ (out, 0.0f) << simdTargetName (target);
        }

        table->exp (zeros, &out, 1);
        EXPECT_EQ (out, 1.0f) << simdTargetName (target);

        // Odd curves stay odd, lane for lane.
        const float pair[] = { 0.3f, -0.3f, 7.0f, -7.0f };
        float tanhs[4];
        table->tanh (pair, tanhs, 4);
        EXPECT_EQ (tanhs[0], -tanhs[1]);
        EXPECT_EQ (tanhs[2], -tanhs[3]);
    }
}

TEST (SimdTargetChoice, ForcingPicksTheTargetAndNeverAnUnsupportedOne)
{
    EXPECT_NE (bestSimdTarget(), SimdTarget::reference);
    EXPECT_TRUE (isSimdTargetSupported (bestSimdTarget()));

    SimdTarget all[4];

    for (int i = 0, n = supportedSimdTargets (all); i < n; ++i)
    {
        setForcedSimdTarget (all[i]);
        EXPECT_EQ (chooseSimdTarget(), all[i]);
    }

    setForcedSimdTarget (std::nullopt);
    EXPECT_NE (chooseSimdTarget(), SimdTarget::reference);

    for (const auto target : { SimdTarget::reference, SimdTarget::sse2, SimdTarget::avx2, SimdTarget::avx512 })
        EXPECT_EQ (simdTargetFromName (simdTargetName (target)), target);

    EXPECT_EQ (simdTargetFromName ("avx9"), std::nullopt);
    EXPECT_EQ (simdTargetFromName (nullptr), std::nullopt);
}

// The fuzz models skip the branches of a curve that no lane of a register
// takes. A register with its lanes on both sides of a branch must still give
// each lane the bits of the branch-free form: every pair of values from each
// side of the bends, alternating lane by lane and as a lone lane among
// others, at every lane position, so that each register width sees uniform
// and mixed registers and pairs of registers.
TEST (SimdCurves, SkippingUntakenBranchesKeepsEveryLaneExact)
{
    const auto below = [] (float x) { return std::nextafter (x, -INFINITY); };
    const auto above = [] (float x) { return std::nextafter (x, INFINITY); };
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct SkipCase
    {
        const char* name;
        CurveEvaluator CurveKernelTable::*branchFree;
        CurveEvaluator CurveKernelTable::*skipping;
        std::vector<float> values;   // each side of every bend, and the edges
    };

    const SkipCase cases[] = {
        { "tanh", &CurveKernelTable::tanh, &CurveKernelTable::tanhTaken,
          { 0.625f, below (0.625f), -0.625f, above (-0.625f), 0.0f, -0.0f, 1.0e-30f, 0.3f, -3.0f, 9.0f, 20.0f,
            INFINITY, -INFINITY, nan } },
        { "Silicon knee", &CurveKernelTable::siliconKnee, &CurveKernelTable::siliconKneeTaken,
          { 1.0f, below (1.0f), above (1.0f), 0.0f, 1.0e-20f, 0.5f, 30.0f, 1.0e12f, 5.0e12f, INFINITY, nan } },
        { "Germanium curve", &CurveKernelTable::germanium, &CurveKernelTable::germaniumTaken,
          { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.625f, below (0.625f), -0.375f, above (-0.375f), -0.38f, 2.0f,
            -40.0f, INFINITY, -INFINITY, nan } },
        { "Silicon curve", &CurveKernelTable::silicon, &CurveKernelTable::siliconTaken,
          { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 1.0f, below (1.0f), above (1.0f), -0.85f, below (-0.85f),
            above (-0.85f), 0.2f, -7.0f, 5.0e12f, -INFINITY, nan } },
    };

    constexpr int widest = 16;

    for (const auto& c : cases)
    {
        std::vector<float> input;

        for (const auto a : c.values)
        {
            for (const auto b : c.values)
            {
                for (int i = 0; i < widest; ++i)
                    input.push_back (i % 2 == 0 ? a : b);

                for (int lone = 0; lone < widest; ++lone)
                    for (int i = 0; i < widest; ++i)
                        input.push_back (i == lone ? b : a);
            }
        }

        for (const auto target : fastSimdTargets())
        {
            const auto* table = curveKernelsFor (target);
            // Also shifted by half a register, which moves every pattern
            // across the register and pair boundaries and leaves a lone or
            // padded last register.
            for (const size_t skip : { size_t { 0 }, size_t { 8 } })
            {
                const auto* values = input.data() + skip;
                const auto count = input.size() - skip;
                std::vector<float> expected (count), actual (count);
                (table->*c.branchFree) (values, expected.data(), (int) count);
                (table->*c.skipping) (values, actual.data(), (int) count);

                int differing = 0;

                for (size_t i = 0; i < count; ++i)
                {
                    if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0 && differing++ < 3)
                        ADD_FAILURE() << c.name << " on " << simdTargetName (target) << " at value " << i + skip
                                      << " of " << values[i] << ": " << actual[i] << " instead of " << expected[i];
                }

                EXPECT_EQ (differing, 0) << c.name << " on " << simdTargetName (target) << ", " << skip << " skipped";
            }
        }
    }
}
