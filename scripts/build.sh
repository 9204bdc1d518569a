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
# The configure builds JUCE's helper tool with debug information, which
# ccache would key on the folder: without that, a second tree reuses the
# first one's compiles.
CCACHE_NOHASHDIR=1 cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "${cmake_args[@]}" >/dev/null
echo "[build] building $dir with $jobs jobs"
ninja -C "$dir" -j "$jobs" "${targets[@]}"
