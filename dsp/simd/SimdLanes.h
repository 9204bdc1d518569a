#pragma once

// A register of float lanes with the usual operators, for kernels that are
// written once and compiled per instruction set. Only the per-target sources
// (*.simd.cpp) include this: everything here lives in that target's
// namespace, so no inline function compiled with AVX flags can be picked by
// the linker for code that must run on a plain SSE2 machine.
#ifndef KFUZZ_SIMD_NS
 #error "SimdLanes.h belongs to the per-target sources (*.simd.cpp) only"
#endif

#include <immintrin.h>

namespace KFUZZ_SIMD_NS
{
#if defined(__AVX512F__)
    constexpr int nativeLanes = 16;
#elif defined(__AVX2__)
    constexpr int nativeLanes = 8;
#else
    constexpr int nativeLanes = 4;
#endif

    // The compiler's vector types, spelled out per width: a vector_size that
    // depends on a template argument is not reliably honoured.
    template <int N> struct VectorTypes;
    template <> struct VectorTypes<4> { typedef float Raw __attribute__ ((vector_size (16))); typedef int Bits __attribute__ ((vector_size (16))); };
    template <> struct VectorTypes<8> { typedef float Raw __attribute__ ((vector_size (32))); typedef int Bits __attribute__ ((vector_size (32))); };
    template <> struct VectorTypes<16> { typedef float Raw __attribute__ ((vector_size (64))); typedef int Bits __attribute__ ((vector_size (64))); };

    template <int N>
    struct FloatLanes
    {
        static_assert (N == 4 || N == 8 || N == 16, "one SSE, AVX or AVX-512 register");
        using Raw = typename VectorTypes<N>::Raw;
        using Bits = typename VectorTypes<N>::Bits;
        static constexpr int size = N;

        Raw v;

        static FloatLanes broadcast (float x) noexcept { return { Raw {} + x }; }
        static FloatLanes fromBits (Bits b) noexcept { return { (Raw) b }; }
        Bits bits() const noexcept { return (Bits) v; }

        static FloatLanes load (const float* p) noexcept
        {
            FloatLanes r;
            __builtin_memcpy (&r.v, p, sizeof (Raw));
            return r;
        }

        void store (float* p) const noexcept { __builtin_memcpy (p, &v, sizeof (Raw)); }
        float operator[] (int i) const noexcept { return v[i]; }
    };

    // A comparison result: all bits set in a lane where it holds.
    template <int N>
    struct LaneMask
    {
        typename FloatLanes<N>::Bits m;
    };

#define KFUZZ_LANE_OPERATOR(op)                                                                                   \
    template <int N> inline FloatLanes<N> operator op (FloatLanes<N> a, FloatLanes<N> b) noexcept { return { a.v op b.v }; } \
    template <int N> inline FloatLanes<N> operator op (FloatLanes<N> a, float b) noexcept { return { a.v op b }; }              \
    template <int N> inline FloatLanes<N> operator op (float a, FloatLanes<N> b) noexcept { return { a op b.v }; }

    KFUZZ_LANE_OPERATOR (+)
    KFUZZ_LANE_OPERATOR (-)
    KFUZZ_LANE_OPERATOR (*)
    KFUZZ_LANE_OPERATOR (/)
#undef KFUZZ_LANE_OPERATOR

#define KFUZZ_LANE_COMPARISON(op)                                                                                  \
    template <int N> inline LaneMask<N> operator op (FloatLanes<N> a, FloatLanes<N> b) noexcept { return { a.v op b.v }; } \
    template <int N> inline LaneMask<N> operator op (FloatLanes<N> a, float b) noexcept { return { a.v op b }; }

    KFUZZ_LANE_COMPARISON (<)
    KFUZZ_LANE_COMPARISON (<=)
    KFUZZ_LANE_COMPARISON (>)
    KFUZZ_LANE_COMPARISON (>=)
#undef KFUZZ_LANE_COMPARISON

    template <int N> inline FloatLanes<N> operator- (FloatLanes<N> a) noexcept { return { -a.v }; }

    // ifTrue where the mask holds, else ifFalse.
    template <int N>
    inline FloatLanes<N> select (LaneMask<N> mask, FloatLanes<N> ifTrue, FloatLanes<N> ifFalse) noexcept
    {
        return { mask.m ? ifTrue.v : ifFalse.v };
    }

    template <int N>
    inline FloatLanes<N> abs (FloatLanes<N> a) noexcept
    {
        return FloatLanes<N>::fromBits (a.bits() & 0x7fffffff);
    }

    // The magnitude of a with the sign of b.
    template <int N>
    inline FloatLanes<N> copySign (FloatLanes<N> a, FloatLanes<N> b) noexcept
    {
        return FloatLanes<N>::fromBits ((a.bits() & 0x7fffffff) | (b.bits() & (int) 0x80000000));
    }

    // minps or maxps themselves: b when either is NaN. The compiler keeps
    // the comparison and blend of a plain a < b ? a : b, as it cannot know
    // the two agree.
    template <bool greater, int N>
    inline FloatLanes<N> minOrMax (FloatLanes<N> a, FloatLanes<N> b) noexcept
    {
        using Raw = typename FloatLanes<N>::Raw;

        if constexpr (N == 4)
            return { (Raw) (greater ? _mm_max_ps ((__m128) a.v, (__m128) b.v) : _mm_min_ps ((__m128) a.v, (__m128) b.v)) };
#if defined(__AVX__)
        else if constexpr (N == 8)
            return { (Raw) (greater ? _mm256_max_ps ((__m256) a.v, (__m256) b.v) : _mm256_min_ps ((__m256) a.v, (__m256) b.v)) };
#endif
#if defined(__AVX512F__)
        // The masked forms: the plain ones trip a false uninitialised-value warning in GCC 12's header.
        else if constexpr (N == 16)
            return { (Raw) (greater ? _mm512_mask_max_ps ((__m512) a.v, (__mmask16) 0xffff, (__m512) a.v, (__m512) b.v)
                                    : _mm512_mask_min_ps ((__m512) a.v, (__mmask16) 0xffff, (__m512) a.v, (__m512) b.v)) };
#endif
        else
            return { greater ? (a.v > b.v ? a.v : b.v) : (a.v < b.v ? a.v : b.v) };
    }

    template <int N> inline FloatLanes<N> min (FloatLanes<N> a, FloatLanes<N> b) noexcept { return minOrMax<false> (a, b); }
    template <int N> inline FloatLanes<N> max (FloatLanes<N> a, FloatLanes<N> b) noexcept { return minOrMax<true> (a, b); }

    // Correctly rounded, as std::sqrt.
    template <int N>
    inline FloatLanes<N> sqrt (FloatLanes<N> a) noexcept
    {
        if constexpr (N == 4)
            return { (typename FloatLanes<N>::Raw) _mm_sqrt_ps ((__m128) a.v) };
#if defined(__AVX__)
        else if constexpr (N == 8)
            return { (typename FloatLanes<N>::Raw) _mm256_sqrt_ps ((__m256) a.v) };
#endif
#if defined(__AVX512F__)
        else if constexpr (N == 16)
            return { (typename FloatLanes<N>::Raw) _mm512_maskz_sqrt_ps ((__mmask16) 0xffff, (__m512) a.v) };
#endif
        else
            static_assert (N == 4, "no square root for this width on this target");
    }

    // a * b + c, fused (one rounding) where the target has FMA. The build
    // contracts nothing on its own, so the filters round as the scalar code
    // does; the curve kernels fuse explicitly for speed and precision.
    template <int N>
    inline FloatLanes<N> mulAdd (FloatLanes<N> a, FloatLanes<N> b, FloatLanes<N> c) noexcept
    {
#if defined(__FMA__)
        if constexpr (N == 4)
            return { (typename FloatLanes<N>::Raw) _mm_fmadd_ps ((__m128) a.v, (__m128) b.v, (__m128) c.v) };
        else if constexpr (N == 8)
            return { (typename FloatLanes<N>::Raw) _mm256_fmadd_ps ((__m256) a.v, (__m256) b.v, (__m256) c.v) };
 #if defined(__AVX512F__)
        else if constexpr (N == 16)
            return { (typename FloatLanes<N>::Raw) _mm512_fmadd_ps ((__m512) a.v, (__m512) b.v, (__m512) c.v) };
 #endif
        else
#endif
            return a * b + c;
    }

    template <int N>
    inline FloatLanes<N> mulAdd (FloatLanes<N> a, float b, float c) noexcept
    {
        return mulAdd (a, FloatLanes<N>::broadcast (b), FloatLanes<N>::broadcast (c));
    }

    template <int N>
    inline FloatLanes<N> mulAdd (FloatLanes<N> a, FloatLanes<N> b, float c) noexcept
    {
        return mulAdd (a, b, FloatLanes<N>::broadcast (c));
    }

    // Lane-wise conversions between float and int.
    template <int N>
    inline typename FloatLanes<N>::Bits toInt (FloatLanes<N> a) noexcept
    {
        return __builtin_convertvector (a.v, typename FloatLanes<N>::Bits);
    }

    template <int N>
    inline FloatLanes<N> toFloat (typename FloatLanes<N>::Bits a) noexcept
    {
        return { __builtin_convertvector (a, typename FloatLanes<N>::Raw) };
    }

    using NativeLanes = FloatLanes<nativeLanes>;
}
