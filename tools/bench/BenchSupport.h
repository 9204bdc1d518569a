#pragma once

#include "dsp/simd/SimdTarget.h"

#include <cstdio>
#include <ctime>
#include <optional>

// What the stage benchmarks share: their clock, and the one optional
// argument that picks a single kernel set.
namespace BenchSupport
{
    // CPU time of this thread: a busy machine slows a run, but does not bill it
    // for other processes' time.
    inline double threadCpuSeconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // Usage: TOOL [reference|sse2|avx2|avx512]. False, with the usage printed,
    // when the argument names no target this machine runs.
    inline bool readTargetArgument (int argc, char** argv, const char* tool, std::optional<SimdTarget>& only)
    {
        only = argc > 1 ? simdTargetFromName (argv[1]) : std::nullopt;

        if (argc > 1 && ! (only && isSimdTargetSupported (*only)))
        {
            std::fprintf (stderr, "usage: %s [reference|sse2|avx2|avx512], one this machine runs\n", tool);
            return false;
        }

        return true;
    }
}
