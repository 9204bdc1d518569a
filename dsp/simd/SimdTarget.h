#pragma once

#include <optional>

// The instruction sets the fast kernels are compiled for. `reference` is the
// plain scalar code with the standard maths library: the model the fast
// kernels are measured against, never picked on its own.
enum class SimdTarget
{
    reference,
    sse2,
    avx2,     // with FMA
    avx512    // F, DQ, VL, with FMA
};

bool isSimdTargetSupported (SimdTarget target) noexcept;

// The fast target this machine runs best.
SimdTarget bestSimdTarget() noexcept;

// A process-wide choice for tests and benchmarks; std::nullopt returns to the
// automatic choice. A forced target the machine lacks is ignored.
void setForcedSimdTarget (std::optional<SimdTarget> target) noexcept;
std::optional<SimdTarget> getForcedSimdTarget() noexcept;

// What a stage uses when it is prepared: the forced target, else the one the
// developer variable KFUZZ_SIMD names (read once per process), else the best.
SimdTarget chooseSimdTarget() noexcept;

const char* simdTargetName (SimdTarget target) noexcept;
std::optional<SimdTarget> simdTargetFromName (const char* name) noexcept;

// Every target this machine can run, reference first.
int supportedSimdTargets (SimdTarget (&targets)[4]) noexcept;
