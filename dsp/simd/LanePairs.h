/*
 * Gives LanePair the operations that the templated curve kernels use on FloatLanes, so one kernel
 * source serves both shapes. Comparisons yield a PairMask, exponent arithmetic runs on PairBits,
 * and select brings the result back to a LanePair. Nearly everything forwards to the
 * single-register overloads; laneBits is where the halves meet, as it joins their masks into one
 * value. The kernels are declared before these overloads and find them by argument-dependent
 * lookup, so the overloads must stay in the namespace of the pair types.
 */
#pragma once

// Two registers of lanes taken as one, for the curve kernels: every step is
// done on both halves one after the other, so the two dependency chains
// interleave and the core works on one while the other waits. Each lane
// sees exactly the operations of a single register. Per-target sources
// only, like SimdLanes.h.
#include "dsp/simd/CurveKernels.h"

namespace KFUZZ_SIMD_NS
{
    // The integer view of a pair. Being a struct and not a vector type, it has only the operators
    // spelled out below.
    template <int N>
    struct PairBits
    {
        typename FloatLanes<N>::Bits lo, hi;
    };

    template <int N>
    struct LanePair
    {
        using Half = FloatLanes<N>;
        using Bits = PairBits<N>;
        // Counts the floats in both halves, and everyLane builds its mask from it: N = 8 gives 16
        // lanes and the mask 0xffff.
        static constexpr int size = 2 * N;

        Half lo, hi;

        static LanePair broadcast (float x) noexcept { return { Half::broadcast (x), Half::broadcast (x) }; }
        static LanePair fromBits (Bits b) noexcept { return { Half::fromBits (b.lo), Half::fromBits (b.hi) }; }
        Bits bits() const noexcept { return { lo.bits(), hi.bits() }; }

        // lo takes p[0] to p[N - 1] and hi the next N, so lane order is array order; store mirrors
        // this.
        static LanePair load (const float* p) noexcept { return { Half::load (p), Half::load (p + N) }; }

        void store (float* p) const noexcept
        {
            lo.store (p);
            hi.store (p + N);
        }
    };

    template <int N>
    struct PairMask
    {
        LaneMask<N> lo, hi;
    };

// Template deduction does not convert a float to a LanePair, so expressions such as 1.0f - 2.0f /
// (e + 1.0f) need the mixed overloads on either side.
#define KFUZZ_PAIR_ARITHMETIC(op)                                                                                     \
    template <int N> inline LanePair<N> operator op (LanePair<N> a, LanePair<N> b) noexcept { return { a.lo op b.lo, a.hi op b.hi }; } \
    template <int N> inline LanePair<N> operator op (LanePair<N> a, float b) noexcept { return { a.lo op b, a.hi op b }; }             \
    template <int N> inline LanePair<N> operator op (float a, LanePair<N> b) noexcept { return { a op b.lo, a op b.hi }; }

    KFUZZ_PAIR_ARITHMETIC (+)
    KFUZZ_PAIR_ARITHMETIC (-)
    KFUZZ_PAIR_ARITHMETIC (*)
    KFUZZ_PAIR_ARITHMETIC (/)
#undef KFUZZ_PAIR_ARITHMETIC

#define KFUZZ_PAIR_COMPARISON(op)                                                                                     \
    template <int N> inline PairMask<N> operator op (LanePair<N> a, LanePair<N> b) noexcept { return { a.lo op b.lo, a.hi op b.hi }; } \
    template <int N> inline PairMask<N> operator op (LanePair<N> a, float b) noexcept { return { a.lo op b, a.hi op b }; }

    KFUZZ_PAIR_COMPARISON (<)
    KFUZZ_PAIR_COMPARISON (>)
    KFUZZ_PAIR_COMPARISON (<=)
    KFUZZ_PAIR_COMPARISON (>=)
#undef KFUZZ_PAIR_COMPARISON

    // The integer steps of the exponent arithmetic.
#define KFUZZ_PAIR_BITS(op)                                                                                           \
    template <int N> inline PairBits<N> operator op (PairBits<N> a, int b) noexcept { return { a.lo op b, a.hi op b }; }

    KFUZZ_PAIR_BITS (+)
    KFUZZ_PAIR_BITS (-)
    KFUZZ_PAIR_BITS (&)
    KFUZZ_PAIR_BITS (|)
    KFUZZ_PAIR_BITS (<<)
    KFUZZ_PAIR_BITS (>>)
#undef KFUZZ_PAIR_BITS

    template <int N> inline PairBits<N> toInt (LanePair<N> a) noexcept { return { toInt (a.lo), toInt (a.hi) }; }

    // The unnamed argument carries only the shape, so that logLanes can make the same call for a
    // register or a pair.
    template <int N>
    inline LanePair<N> convertedLike (LanePair<N>, PairBits<N> a) noexcept
    {
        return { toFloat<N> (a.lo), toFloat<N> (a.hi) };
    }

    template <int N>
    inline unsigned long long laneBits (PairMask<N> mask) noexcept
    {
        // The shift binds before the |, putting hi's bits above lo's N bits. With N = 4, lo =
        // 0b0011 and hi = 0b0001 give 0b00010011. The result is 0 or everyLane only when both
        // halves agree, so a kernel skips a side only if no lane of the pair needs it.
        return laneBits (mask.lo) | laneBits (mask.hi) << N;
    }

    template <int N> inline LanePair<N> operator- (LanePair<N> a) noexcept { return { -a.lo, -a.hi }; }

    // Both values are already computed by the time this runs; skipping a side is left to the
    // kernel's laneBits test.
    template <int N>
    inline LanePair<N> select (PairMask<N> mask, LanePair<N> ifTrue, LanePair<N> ifFalse) noexcept
    {
        return { select (mask.lo, ifTrue.lo, ifFalse.lo), select (mask.hi, ifTrue.hi, ifFalse.hi) };
    }

    template <int N> inline LanePair<N> abs (LanePair<N> a) noexcept { return { abs (a.lo), abs (a.hi) }; }
    template <int N> inline LanePair<N> sqrt (LanePair<N> a) noexcept { return { sqrt (a.lo), sqrt (a.hi) }; }

    template <int N>
    inline LanePair<N> copySign (LanePair<N> a, LanePair<N> b) noexcept
    {
        return { copySign (a.lo, b.lo), copySign (a.hi, b.hi) };
    }

    // Operand order is passed on unchanged, since the halves return the second operand when either
    // is NaN.
    template <int N> inline LanePair<N> min (LanePair<N> a, LanePair<N> b) noexcept { return { min (a.lo, b.lo), min (a.hi, b.hi) }; }
    template <int N> inline LanePair<N> max (LanePair<N> a, LanePair<N> b) noexcept { return { max (a.lo, b.lo), max (a.hi, b.hi) }; }

    template <int N>
    inline LanePair<N> mulAdd (LanePair<N> a, LanePair<N> b, LanePair<N> c) noexcept
    {
        return { mulAdd (a.lo, b.lo, c.lo), mulAdd (a.hi, b.hi, c.hi) };
    }

    // Serves kernel steps with two scalar coefficients, such as mulAdd (r, c1, c0); both are
    // broadcast to reach the three-register form.
    template <int N>
    inline LanePair<N> mulAdd (LanePair<N> a, float b, float c) noexcept
    {
        return mulAdd (a, LanePair<N>::broadcast (b), LanePair<N>::broadcast (c));
    }

    template <int N>
    inline LanePair<N> mulAdd (LanePair<N> a, LanePair<N> b, float c) noexcept
    {
        return mulAdd (a, b, LanePair<N>::broadcast (c));
    }
}
