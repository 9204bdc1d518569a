# The per-target kernel sources (*.simd.cpp) are compiled once per instruction
# set, each into its own namespace (dsp/simd/SimdTargets.h), and linked into
# the owner; the runtime dispatch (dsp/simd/SimdTarget.h) picks one at prepare.
# SSE2 is every x86-64 machine's baseline.

# The kernels and the scalar code's dispatch tables are x86-64 only (SSE2,
# AVX2, AVX-512): there is no kernel set for another processor yet.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#if ! defined (__x86_64__)
#error not x86-64
#endif
int main() { return 0; }]] KFUZZ_TARGET_X86_64)
if(NOT KFUZZ_TARGET_X86_64)
    message(FATAL_ERROR "Kestrovan Fuzz builds for x86-64 only: its DSP kernels are written for SSE2, "
        "AVX2 and AVX-512, and ${CMAKE_CXX_COMPILER} targets ${CMAKE_SYSTEM_PROCESSOR} "
        "(or a 32-bit x86 mode), for which there is no kernel set")
endif()

set(KFUZZ_SIMD_TARGETS sse2 avx2 avx512)
set(KFUZZ_SIMD_FLAGS_sse2 -msse2)
set(KFUZZ_SIMD_FLAGS_avx2 -mavx2 -mfma)
set(KFUZZ_SIMD_FLAGS_avx512 -mavx512f -mavx512dq -mavx512vl -mavx2 -mfma)

function(kfuzz_add_simd_sources owner)
    foreach(simd ${KFUZZ_SIMD_TARGETS})
        set(objects ${owner}_simd_${simd})
        add_library(${objects} OBJECT ${ARGN})
        # No contraction into FMA: the filters then round exactly as the scalar
        # reference does, and only the curves differ.
        target_compile_options(${objects} PRIVATE ${KFUZZ_SIMD_FLAGS_${simd}} -ffp-contract=off)
        target_compile_definitions(${objects} PRIVATE KFUZZ_SIMD_NS=simd_${simd})
        target_include_directories(${objects} PRIVATE "${CMAKE_SOURCE_DIR}")
        target_link_libraries(${objects} PRIVATE
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
        # Hidden like the rest of the module: only the format's entry points
        # are exported, never a kernel table.
        set_target_properties(${objects} PROPERTIES
            POSITION_INDEPENDENT_CODE ON
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON)
        kfuzz_warnings(${objects})
        target_sources(${owner} PRIVATE $<TARGET_OBJECTS:${objects}>)

        # Before the owner links: no symbol the linker merges across objects
        # lies outside the target's namespace (cmake/check-simd-symbols.sh).
        set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${objects}.symbols-checked")
        add_custom_command(OUTPUT "${stamp}"
            COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/check-simd-symbols.sh" simd_${simd} "${stamp}" $<TARGET_OBJECTS:${objects}>
            DEPENDS $<TARGET_OBJECTS:${objects}> "${CMAKE_SOURCE_DIR}/cmake/check-simd-symbols.sh"
            COMMAND_EXPAND_LISTS
            VERBATIM)
        add_custom_target(${objects}_symbols DEPENDS "${stamp}")
        add_dependencies(${owner} ${objects}_symbols)
    endforeach()
endfunction()
