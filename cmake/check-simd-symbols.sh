#!/usr/bin/env bash
# Usage: check-simd-symbols.sh NAMESPACE STAMP OBJECT...
# A kernel object compiled for one instruction set may define a symbol only
# inside that set's namespace when the linker could merge it with another
# object's copy (weak: an inline function, a template instance, an inline
# variable). One outside it, say an inline member of a shared header that was
# not inlined, could be the copy every caller in the program gets, and then
# runs AVX-512 instructions on a processor without them.
set -euo pipefail
namespace="$1"; stamp="$2"; shift 2

found=$(for object in "$@"; do
            nm --defined-only "$object" | awk -v ns="$namespace" -v obj="$(basename "$object")" \
                '$2 ~ /^[WVui]$/ && index($3, length(ns) ns) == 0 && $3 != "DW.ref.__gxx_personality_v0" { print obj ": " $3 }'
        done)

if [ -n "$found" ]; then
    echo "check-simd-symbols: these merged symbols of the $namespace kernels lie outside namespace $namespace;" >&2
    echo "define them inside KFUZZ_SIMD_NS (or in an anonymous namespace there) instead:" >&2
    echo "$found" | c++filt >&2
    exit 1
fi

touch "$stamp"
