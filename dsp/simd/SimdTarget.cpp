/*
 * Decides which instruction set the fast kernels run with. Three sources are tried in turn: a
 * target forced by code, one named in the environment, then a preference based on what the
 * processor reports. The first two pass through isSimdTargetSupported() and drop to the next
 * source when the machine lacks the target. The forced target is an atomic, so one thread may set
 * it while another chooses.
 */
#include "dsp/simd/SimdTarget.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
    // -1: automatic; otherwise the forced target's value.
    std::atomic<int> forcedTarget { -1 };

    std::optional<SimdTarget> targetFromEnvironment() noexcept
    {
        // The static is initialised by the first call alone, so a later change of the variable has
        // no effect. A misspelt or unsupported name leaves it empty.
        static const auto fromEnvironment = [] () -> std::optional<SimdTarget>
        {
            if (const auto* value = std::getenv ("KFUZZ_SIMD"))
                if (const auto target = simdTargetFromName (value); target && isSimdTargetSupported (*target))
                    return target;

            return std::nullopt;
        }();

        return fromEnvironment;
    }
}

bool isSimdTargetSupported (SimdTarget target) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    switch (target)
    {
        case SimdTarget::reference:
        case SimdTarget::sse2:
            return true;

        case SimdTarget::avx2:
            // libgcc checks that the system saves the AVX registers too.
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");

        // All four features must be present: a processor with F but without VL reports false.
        case SimdTarget::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("fma");
    }

    return false;
#else
    return target == SimdTarget::reference;
#endif
}

SimdTarget bestSimdTarget() noexcept
{
    // AVX-512 measured no faster than AVX2 on the whole chain (the curve
    // passes are a small part of it) and lowers the clock on some
    // processors, so AVX2 is preferred; it can still be forced.
    if (isSimdTargetSupported (SimdTarget::avx2))
        return SimdTarget::avx2;

    return SimdTarget::sse2;
}

void setForcedSimdTarget (std::optional<SimdTarget> target) noexcept
{
    // Stored without a support check; chooseSimdTarget() does that, so getForcedSimdTarget() can
    // return a target this machine lacks.
    forcedTarget.store (target ? (int) *target : -1);
}

std::optional<SimdTarget> getForcedSimdTarget() noexcept
{
    const auto value = forcedTarget.load();
    // Reference has the value 0, so only negative values may mean "none".
    return value < 0 ? std::nullopt : std::optional<SimdTarget> ((SimdTarget) value);
}

SimdTarget chooseSimdTarget() noexcept
{
    if (const auto forced = getForcedSimdTarget(); forced && isSimdTargetSupported (*forced))
        return *forced;

    if (const auto fromEnvironment = targetFromEnvironment())
        return *fromEnvironment;

    return bestSimdTarget();
}

const char* simdTargetName (SimdTarget target) noexcept
{
    switch (target)
    {
        case SimdTarget::reference: return "reference";
        case SimdTarget::sse2:      return "sse2";
        case SimdTarget::avx2:      return "avx2";
        case SimdTarget::avx512:    return "avx512";
    }

    return "unknown";
}

std::optional<SimdTarget> simdTargetFromName (const char* name) noexcept
{
    if (name == nullptr)
        return std::nullopt;

    // Compares with simdTargetName() itself, so both directions agree; case matters, and "AVX2"
    // finds nothing.
    for (const auto target : { SimdTarget::reference, SimdTarget::sse2, SimdTarget::avx2, SimdTarget::avx512 })
        if (std::strcmp (name, simdTargetName (target)) == 0)
            return target;

    return std::nullopt;
}

int supportedSimdTargets (SimdTarget (&targets)[4]) noexcept
{
    int count = 0;

    // The list has as many targets as the array has places. Entries from the returned count on are
    // left untouched.
    for (const auto target : { SimdTarget::reference, SimdTarget::sse2, SimdTarget::avx2, SimdTarget::avx512 })
        if (isSimdTargetSupported (target))
            targets[count++] = target;

    return count;
}
