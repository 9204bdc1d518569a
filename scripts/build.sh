#!/usr/bin/env bash
# Configures and builds one build folder. Usage: build.sh DIR [cmake options...] [-- targets...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"; shift
cmake_args=(); targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    cmake_args+=("$1"); shift
done

# JUCE builds its helper tool in a CMake tree of its own, whose cache names
# the JUCE folder it came from: after a change of patch series (a new folder)
# that tree is configured afresh instead of failing.
for arg in "${cmake_args[@]}"; do
    case "$arg" in -DKFUZZ_JUCE_DIR=*) juce_dir="${arg#-DKFUZZ_JUCE_DIR=}" ;; esac
done
tools_cache="$dir/juce/tools/CMakeCache.txt"
if [ -n "${juce_dir:-}" ] && [ -f "$tools_cache" ] \
    && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=${juce_dir%/}" "$tools_cache"; then
    rm -rf "$dir/juce/tools"
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Paths inside the clone count relative to it, so another clone of the
    # same commit reuses what this machine compiled before.
    export CCACHE_BASEDIR="$here"
fi

# Each JUCE module is one large translation unit: keep parallel jobs within
# the memory of a small machine (about 1.5 GB a job at the peak).
jobs=$(nproc)
mem_jobs=$(( $(awk '/MemAvailable/ { print int($2 / 1500000) }' /proc/meminfo) ))
[ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
[ "$jobs" -lt 1 ] && jobs=1
[ -n "${KFUZZ_JOBS:-}" ] && jobs=$KFUZZ_JOBS

echo "[build] configuring $dir"
cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${cmake_args[@]}" >/dev/null
echo "[build] building $dir with $jobs jobs"
ninja -C "$dir" -j "$jobs" "${targets[@]}"
