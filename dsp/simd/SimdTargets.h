#pragma once

// The namespaces the per-target sources (*.simd.cpp) are compiled into, one
// per SimdTarget except the reference. The build compiles every *.simd.cpp
// once for each, with KFUZZ_SIMD_NS set to the namespace's name.
#define KFUZZ_FOR_EACH_SIMD_NS(macro, ...) \
    macro (simd_sse2, __VA_ARGS__)         \
    macro (simd_avx2, __VA_ARGS__)         \
    macro (simd_avx512, __VA_ARGS__)

#define KFUZZ_DECLARE_IN_NS(ns, ...) namespace ns { __VA_ARGS__ }
