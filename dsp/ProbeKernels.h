#pragma once

// Lane types and curve kernels for the loudness probes. This header is
// compiled once per instruction set (see ProbeLanesSse2.cpp and its
// siblings), each time with that set's compiler flags, so everything in it
// has internal linkage: no inline function compiled for AVX can be picked by
// the linker for a caller that runs on a plain SSE2 machine.
//
// The curves are approximations of tanh, exp and log exact to about 1e-7
// absolute over the range the fuzz models reach, with the rest points
// exact: tanh (0) and exp (0) give exactly 0 and 1.

#include <immintrin.h>

// Every function here is inlined into its caller, so passing wide vectors
// by value never meets a calling convention.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    #define KFUZZ_LANE_INLINE inline __attribute__ ((always_inline))

    template <int lanes>
    struct LaneTypes
    {
        typedef float Float __attribute__ ((vector_size (lanes * 4)));
        typedef int Int __attribute__ ((vector_size (lanes * 4)));
        typedef double Double __attribute__ ((vector_size (lanes * 8)));
    };

    template <typename Vector, typename Scalar>
    KFUZZ_LANE_INLINE Vector splat (Scalar value) noexcept
    {
        return Vector {} + value;
    }

    template <typename Vector, typename Mask>
    KFUZZ_LANE_INLINE Vector select (Mask mask, Vector ifTrue, Vector ifFalse) noexcept
    {
        return (Vector) ((mask & (Mask) ifTrue) | (~mask & (Mask) ifFalse));
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float absLanes (Float v) noexcept
    {
        typedef decltype (v < v) Int;
        return (Float) ((Int) v & 0x7fffffff);
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float maxLanes (Float a, Float b) noexcept
    {
        return select (a > b, a, b);
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float clampLanes (Float v, float low, float high) noexcept
    {
        v = select (v < low, splat<Float> (low), v);
        return select (v > high, splat<Float> (high), v);
    }

    // The hardware square root, correctly rounded like std::sqrt.
    template <typename Float>
    KFUZZ_LANE_INLINE Float sqrtLanes (Float v) noexcept
    {
        constexpr int lanes = (int) (sizeof (Float) / sizeof (float));
        static_assert (lanes % 4 == 0, "square roots run on whole SSE registers");
        Float result;

       #if defined (__AVX__)
        if constexpr (lanes % 8 == 0)
        {
            for (int i = 0; i < lanes; i += 8)
            {
                const auto root = _mm256_sqrt_ps (_mm256_loadu_ps ((const float*) &v + i));
                _mm256_storeu_ps ((float*) &result + i, root);
            }

            return result;
        }
       #endif

        for (int i = 0; i < lanes; i += 4)
            _mm_storeu_ps ((float*) &result + i, _mm_sqrt_ps (_mm_loadu_ps ((const float*) &v + i)));

        return result;
    }

    // A 13/6 rational fit of tanh, saturating beyond |x| = 7.9 where tanh is
    // 1 to within a float step.
    template <typename Float>
    KFUZZ_LANE_INLINE Float tanhLanes (Float x) noexcept
    {
        x = clampLanes (x, -7.90531110763549805f, 7.90531110763549805f);
        const auto x2 = x * x;
        auto p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
        p = p * x2 + -8.60467152213735e-11f;
        p = p * x2 + 5.12229709037114e-08f;
        p = p * x2 + 1.48572235717979e-05f;
        p = p * x2 + 6.37261928875436e-04f;
        p = p * x2 + 4.89352455891786e-03f;
        p = p * x;
        auto q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
        q = q * x2 + 2.26843463243900e-03f;
        q = q * x2 + 4.89352518554385e-03f;
        return p / q;
    }

    // exp by 2^n times a polynomial on [-ln 2 / 2, ln 2 / 2]; below -87 the
    // result stays at e^-87 (about 1e-38), which the curves treat as 0.
    template <typename Float>
    KFUZZ_LANE_INLINE Float expLanes (Float x) noexcept
    {
        typedef decltype (x < x) Int;
        x = clampLanes (x, -87.0f, 88.0f);

        // n = round (x / ln 2), by truncation corrected towards minus infinity.
        const auto shifted = x * 1.44269504088896341f + 0.5f;
        auto n = __builtin_convertvector (__builtin_convertvector (shifted, Int), Float);
        n = n - select (n > shifted, splat<Float> (1.0f), Float {});

        // The two-part ln 2 keeps the reduced argument exact.
        const auto r = x - n * 0.693359375f - n * -2.12194440e-4f;
        auto p = r * 1.9875691500e-4f + 1.3981999507e-3f;
        p = p * r + 8.3334519073e-3f;
        p = p * r + 4.1665795894e-2f;
        p = p * r + 1.6666665459e-1f;
        p = p * r + 5.0000001201e-1f;
        p = p * (r * r) + r + 1.0f;

        const auto scale = (Float) ((__builtin_convertvector (n, Int) + 127) << 23);
        return p * scale;
    }

    // Natural log for x >= 1 (the Silicon knee needs no more): the float's
    // exponent plus a polynomial in its mantissa around 1.
    template <typename Float>
    KFUZZ_LANE_INLINE Float logLanes (Float x) noexcept
    {
        typedef decltype (x < x) Int;
        const auto bits = (Int) x;
        auto e = __builtin_convertvector (((bits >> 23) & 0xff) - 126, Float);
        auto m = (Float) ((bits & 0x007fffff) | 0x3f000000);   // mantissa in [0.5, 1)

        const auto low = m < 0.707106781186547524f;
        e = e - select (low, splat<Float> (1.0f), Float {});
        m = m + select (low, m, Float {}) - 1.0f;

        const auto z = m * m;
        auto y = m * 7.0376836292e-2f - 1.1514610310e-1f;
        y = y * m + 1.1676998740e-1f;
        y = y * m - 1.2420140846e-1f;
        y = y * m + 1.4249322787e-1f;
        y = y * m - 1.6668057665e-1f;
        y = y * m + 2.0000714765e-1f;
        y = y * m - 2.4999993993e-1f;
        y = y * m + 3.3333331174e-1f;
        y = y * m * z;
        y = y + e * -2.12194440e-4f;
        y = y - z * 0.5f;
        return m + y + e * 0.693359375f;
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float germaniumLanes (Float v) noexcept
    {
        const auto positive = v >= 0.0f;
        const auto t = tanhLanes (select (positive, v, v / 0.6f));
        return select (positive, t, t * 0.6f);
    }

    // a / (1 + a^2.5)^0.4 for a >= 0, with a^2.5 = a * a * sqrt (a).
    template <typename Float>
    KFUZZ_LANE_INLINE Float siliconKneeLanes (Float a) noexcept
    {
        const auto power = a * a * sqrtLanes (a);
        return a / expLanes (logLanes (power + 1.0f) * 0.4f);
    }

    template <typename Float>
    KFUZZ_LANE_INLINE Float siliconLanes (Float v) noexcept
    {
        const auto positive = v >= 0.0f;
        const auto g = siliconKneeLanes (select (positive, v, -v / 0.85f));
        return select (positive, g, g * -0.85f);
    }

    // Both halves from one exp: (1 - e^(-1.5 v)) / 1.5 above 0, and
    // 1.4 tanh (v / 1.4) = 1.4 (e - 1) / (e + 1) with e = e^(v / 0.7) below.
    template <typename Float>
    KFUZZ_LANE_INLINE Float tubeLanes (Float v) noexcept
    {
        const auto positive = v >= 0.0f;
        const auto e = expLanes (select (positive, v * -1.5f, v / 0.7f));
        return select (positive, (1.0f - e) / 1.5f, (e - 1.0f) / (e + 1.0f) * 1.4f);
    }
}
