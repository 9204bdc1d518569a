#pragma once

// The fuzz curves' building blocks as polynomial approximations over a lane
// register (SimdLanes.h) or a pair of them (LanePairs.h), within a few float
// roundings of the maths library. Per-target sources only, like SimdLanes.h.
//
// Every lane computes the same operations, so a rest value evaluated by the
// same kernel cancels the running signal exactly. Never feed a kernel a
// compile-time constant for a rest value: the compiler may fold it with other
// roundings than the vector code has at run time.
#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/simd/SimdLanes.h"

namespace KFUZZ_SIMD_NS
{
    // c0 + x (c1 + x (c2 + ...)) by Horner's rule, one fused step per
    // coefficient.
    template <typename V>
    inline V horner (V, float last) noexcept
    {
        return V::broadcast (last);
    }

    template <typename V, typename... Higher>
    inline V horner (V x, float c, Higher... higher) noexcept
    {
        return mulAdd (horner (x, higher...), x, c);
    }

    // e^x, about 1 float rounding. Arguments below -87 give about 1e-38,
    // above 88 about 1.6e38: no infinities, no subnormals.
    template <typename V>
    inline V expLanes (V x) noexcept
    {
        x = max (min (x, V::broadcast (88.0f)), V::broadcast (-87.0f));

        // Round to the nearest integer by the 1.5 * 2^23 shift.
        const auto shift = V::broadcast (12582912.0f);
        const auto n = mulAdd (x, V::broadcast (1.44269504088896341f), shift) - shift;

        // Cody and Waite's two-part ln 2 keeps r exact enough.
        const auto r = mulAdd (n, V::broadcast (2.12194440e-4f), mulAdd (n, V::broadcast (-0.693359375f), x));

        // Estrin's scheme: a shorter chain of dependent steps than Horner's.
        const auto r2 = r * r;
        const auto p01 = mulAdd (r, 1.6666665459e-1f, 5.0000001201e-1f);
        const auto p23 = mulAdd (r, 8.3334519073e-3f, 4.1665795894e-2f);
        const auto p45 = mulAdd (r, 1.9875691500e-4f, 1.3981999507e-3f);
        const auto p = mulAdd (mulAdd (p45, r2, p23), r2, p01);
        const auto er = mulAdd (p, r2, r) + 1.0f;

        const auto scale = V::fromBits ((toInt (n) + 127) << 23);
        return er * scale;
    }

    // Natural logarithm for x >= 1e-30 (no zeros, negatives or infinities).
    template <typename V>
    inline V logLanes (V x) noexcept
    {
        const auto bits = x.bits();

        // x = m * 2^e with m in [0.5, 1), then m folded to [sqrt(0.5), sqrt(2)).
        auto e = convertedLike (x, ((bits >> 23) & 0xff) - 126);
        auto m = V::fromBits ((bits & 0x007fffff) | 0x3f000000);
        const auto low = m < 0.707106781186547524f;
        e = e - select (low, V::broadcast (1.0f), V::broadcast (0.0f));
        m = select (low, m + m, m) - 1.0f;

        const auto z = m * m;
        auto y = horner (m, 3.3333331174e-1f, -2.4999993993e-1f, 2.0000714765e-1f, -1.6668057665e-1f,
                         1.4249322787e-1f, -1.2420140846e-1f, 1.1676998740e-1f, -1.1514610310e-1f,
                         7.0376836292e-2f);
        y = y * m * z;
        y = mulAdd (e, V::broadcast (-2.12194440e-4f), y);
        y = mulAdd (z, V::broadcast (-0.5f), y);
        return mulAdd (e, V::broadcast (0.693359375f), m + y);
    }

    // Which branches of a curve a register computes. Every lane takes one
    // side of each select; `both` evaluates both sides for every register
    // (no branches in the code), `taken` only the sides some lane of the
    // register takes, so a register wholly on one side skips the other.
    // A lane's result is the same bits either way.
    enum class Sides
    {
        both,
        taken
    };

    // One bit per lane, set where the mask holds.
    template <int N>
    inline unsigned long long laneBits (LaneMask<N> mask) noexcept
    {
        if constexpr (N == 4)
            return (unsigned) _mm_movemask_ps ((__m128) mask.m);
#if defined(__AVX__)
        else if constexpr (N == 8)
            return (unsigned) _mm256_movemask_ps ((__m256) mask.m);
#endif
#if defined(__AVX512F__)
        else if constexpr (N == 16)
            return _mm512_test_epi32_mask ((__m512i) mask.m, (__m512i) mask.m);
#endif
        else
            static_assert (N == 4, "no lane mask test for this width on this target");
    }

    // laneBits of a mask holding in every lane of a V.
    template <typename V>
    constexpr unsigned long long everyLane = (1ULL << V::size) - 1;

    // Integer lanes to float lanes of the same shape as the first argument.
    template <int N>
    inline FloatLanes<N> convertedLike (FloatLanes<N>, typename FloatLanes<N>::Bits a) noexcept
    {
        return toFloat<N> (a);
    }

    // tanh, about 2 float roundings: an odd polynomial near 0, where the
    // exponential form would cancel, and 1 - 2 / (e^2|x| + 1) beyond.
    template <typename V>
    inline V tanhNear (V x) noexcept
    {
        const auto s = x * x;
        const auto p = horner (s, -3.33332819422e-1f, 1.33314422036e-1f, -5.37397155531e-2f, 2.06390887954e-2f,
                               -5.70498872745e-3f);
        return mulAdd (p * s, x, x);
    }

    template <typename V>
    inline V tanhFar (V x, V ax) noexcept
    {
        // Beyond 9 tanh is 1 in float.
        const auto e = expLanes (min (ax, V::broadcast (9.0f)) * 2.0f);
        return copySign (1.0f - 2.0f / (e + 1.0f), x);
    }

    template <Sides sides = Sides::both, typename V>
    inline V tanhLanes (V x) noexcept
    {
        const auto ax = abs (x);
        const auto near = ax < 0.625f;

        if constexpr (sides == Sides::taken)
        {
            const auto bits = laneBits (near);

            if (bits == everyLane<V>)
                return tanhNear (x);

            if (bits == 0)
                return tanhFar (x, ax);
        }

        return select (near, tanhNear (x), tanhFar (x, ax));
    }

    // tanh (x) = x P (x^2) / Q (x^2) for |x| up to tanhRationalReach, beyond
    // which tanh is within 3e-7 of 1; P and Q apart, so that a caller can
    // fold them into a division of its own. A shorter chain of dependent
    // steps than the exponential form, for loops where every sample waits
    // for the one before.
    constexpr float tanhRationalReach = 7.90531110763549805f;

    template <typename V>
    inline void tanhRational (V x, V& p, V& q) noexcept
    {
        const auto s = x * x;
        const auto s2 = s * s;
        const auto p01 = mulAdd (s, 6.37261928875436e-04f, 4.89352455891786e-03f);
        const auto p23 = mulAdd (s, 5.12229709037114e-08f, 1.48572235717979e-05f);
        const auto p45 = mulAdd (s, 2.00018790482477e-13f, -8.60467152213735e-11f);
        p = mulAdd (s2 * s2, mulAdd (s2, V::broadcast (-2.76076847742355e-16f), p45), mulAdd (s2, p23, p01));
        q = mulAdd (s2, mulAdd (s, 1.19825839466702e-06f, 1.18534705686654e-04f),
                    mulAdd (s, 2.26843463243900e-03f, 4.89352518554385e-03f));
    }

    // (1 + s)^-0.4 for s in [0, 1], as a polynomial of degree 9 (Chebyshev
    // interpolation, in powers of s) within 6e-8: a third of the work of a
    // logarithm and an exponential. Its constant term rounds to 1.
    template <typename V>
    inline V kneePowerLanes (V s) noexcept
    {
        return horner (s, 1.0f, -3.999989299e-01f, 2.799628264e-01f, -2.234914687e-01f, 1.867865240e-01f,
                       -1.522745347e-01f, 1.091171490e-01f, -5.994234895e-02f, 2.119617422e-02f,
                       -3.497106667e-03f);
    }

    // tanh for |x| up to tanhRationalReach from the rational form alone: no
    // exponential and no branch, for arguments known to stay in that reach.
    template <typename V>
    inline V tanhWithinReach (V x) noexcept
    {
        V p, q;
        tanhRational (x, p, q);
        return (x * p) / q;
    }

    // tanh for any x from the rational form, x held within its reach:
    // beyond it tanh is within 3e-7 of 1. One division, no exponential.
    template <typename V>
    inline V tanhClampedLanes (V x) noexcept
    {
        return tanhWithinReach (min (max (x, V::broadcast (-tanhRationalReach)), V::broadcast (tanhRationalReach)));
    }

    // The Silicon knee a / (1 + a^2.5)^0.4 for a >= 0. With t = a^2.5 the
    // power is taken of 1 + min (t, 1 / t), always within [1, 2]: for t >= 1
    // the knee is (1 + 1 / t)^-0.4, since a / t^0.4 = 1.
    template <Sides sides = Sides::both, typename V>
    inline V siliconKneeLanes (V a) noexcept
    {
        a = min (a, V::broadcast (1.0e12f));
        const auto t = (a * a) * sqrt (a);
        const auto small = t < 1.0f;

        if constexpr (sides == Sides::taken)
        {
            const auto bits = laneBits (small);

            if (bits == everyLane<V>)
                return a * kneePowerLanes (t);

            if (bits == 0)
                return kneePowerLanes (1.0f / max (t, V::broadcast (1.0f)));
        }

        const auto f = kneePowerLanes (select (small, t, 1.0f / max (t, V::broadcast (1.0f))));
        return select (small, a * f, f);
    }
}

namespace KFUZZ_SIMD_NS
{
    // The three fuzz curves. The negative branches take v times the
    // reciprocal of their scale where the scalar curves divide: at most one
    // rounding apart. A positive lane's scale is 1, so a register of
    // positive lanes skips the multiplication.
    template <Sides sides = Sides::both, typename V>
    inline V germaniumLanes (V v) noexcept
    {
        const auto positive = v >= 0.0f;

        if constexpr (sides == Sides::taken)
        {
            const auto bits = laneBits (positive);

            if (bits == everyLane<V>)
                return tanhLanes<sides> (v);

            if (bits == 0)
                return tanhLanes<sides> (v * (1.0f / FuzzConstants::germaniumNegativeScale)) * FuzzConstants::germaniumNegativeScale;
        }

        const auto t = tanhLanes<sides> (v * select (positive, V::broadcast (1.0f), V::broadcast (1.0f / FuzzConstants::germaniumNegativeScale)));
        return select (positive, t, t * FuzzConstants::germaniumNegativeScale);
    }

    // germaniumLanes through tanhClampedLanes: within 4e-7, for work that
    // weighs the instruction count above the last rounding.
    template <typename V>
    inline V germaniumRationalLanes (V v) noexcept
    {
        const auto positive = v >= 0.0f;
        const auto t = tanhClampedLanes (v * select (positive, V::broadcast (1.0f), V::broadcast (1.0f / 0.6f)));
        return select (positive, t, t * 0.6f);
    }

    template <Sides sides = Sides::both, typename V>
    inline V siliconLanes (V v) noexcept
    {
        const auto positive = v >= 0.0f;

        if constexpr (sides == Sides::taken)
        {
            const auto bits = laneBits (positive);

            if (bits == everyLane<V>)
                return siliconKneeLanes<sides> (abs (v));

            if (bits == 0)
                return siliconKneeLanes<sides> (abs (v) * (1.0f / FuzzConstants::siliconNegativeScale)) * -FuzzConstants::siliconNegativeScale;
        }

        const auto g = siliconKneeLanes<sides> (abs (v) * select (positive, V::broadcast (1.0f), V::broadcast (1.0f / FuzzConstants::siliconNegativeScale)));
        return select (positive, g, g * -FuzzConstants::siliconNegativeScale);
    }

    // One exponential serves both branches: e^(-1.5 v) above 0, and below 0
    // tanh (v / 1.4) = (e - 1) / (e + 1) with e = e^(2 v / 1.4).
    template <int N>
    inline FloatLanes<N> tubeLanes (FloatLanes<N> v) noexcept
    {
        using V = FloatLanes<N>;
        const auto positive = v >= 0.0f;
        constexpr auto rate = FuzzConstants::tubeRisingRate, scale = FuzzConstants::tubeFallingScale;
        const auto e = expLanes (v * select (positive, V::broadcast (-rate), V::broadcast (2.0f / scale)));
        const auto rising = (1.0f - e) / rate;
        const auto falling = ((e - 1.0f) / (e + 1.0f)) * scale;
        return select (positive, rising, falling);
    }

    // tubeLanes (a + offset) for an operating point offset below 0, where
    // the level envelope's loop waits for each sample before the next: both
    // branches from the rational tanh and one division, since
    // (1 - e^-1.5v) / 1.5 = (4/3) tanh (w) / (1 + tanh (w)) with w = 0.75 v.
    // A lane at the operating point takes the falling branch, so a rest
    // value at a = 0 cancels exactly.
    template <int N>
    inline FloatLanes<N> tubePastOffsetLanes (FloatLanes<N> a, float offset) noexcept
    {
        using V = FloatLanes<N>;
        const auto rising = a >= -offset;
        constexpr auto half = 0.5f * FuzzConstants::tubeRisingRate, scale = FuzzConstants::tubeFallingScale;
        const auto w = min (mulAdd (a, half, half * offset), V::broadcast (tanhRationalReach));
        const auto x = max (mulAdd (a, 1.0f / scale, offset / scale), V::broadcast (-tanhRationalReach));
        const auto t = select (rising, w, x);
        V p, q;
        tanhRational (t, p, q);
        const auto scaled = t * select (rising, V::broadcast (2.0f / FuzzConstants::tubeRisingRate), V::broadcast (scale));
        return (scaled * p) / mulAdd (select (rising, t, V::broadcast (0.0f)), p, q);
    }
}
