#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the unit and component
# tests and the tests of the built VST3 and LV2 bundles, then all of them again
# under AddressSanitizer (with leak checks) and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

juce_dir=$(bash scripts/bootstrap.sh | tail -n 1)

# The component tests draw; without a display they run under Xvfb.
with_display()
{
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
}

bash scripts/build.sh build -DKFUZZ_JUCE_DIR="$juce_dir"
echo "[tests] release build"
(cd build && with_display ctest --output-on-failure --timeout 1200)

# The whole chain's SSE2 kernels on a processor without AVX (qemu's Nehalem
# model), so no instruction of a wider set can hide in them; the reduced
# corpus, since the emulator runs some 30 times slower.
echo "[tests] SSE2 path under qemu"
KFUZZ_REDUCED_CASES=1 KFUZZ_EXPECT_ONLY_TARGET=sse2 qemu-x86_64 -cpu Nehalem build/tests/kfuzz-tests \
    --gtest_filter='SimdChain.EveryFastTargetRendersLikeTheReference:SimdChain.ModerateDriveStaysWithinMinus100dB:SimdChain.SilenceGivesExactlyZero:SimdTargetChoice.*'

# The sanitizer build has the formats too, so the tests of the built module
# (editor cycles while audio runs, processing at every rate) run under it. It
# builds only what the tests run; JUCE's own code there is compiled as in the
# release build, so ccache hands it over.
bash scripts/build.sh build-asan -DKFUZZ_JUCE_DIR="$juce_dir" -DKFUZZ_SANITIZE=ON -DKFUZZ_PLUGIN_FORMATS=ON \
    -DKFUZZ_BUILD_BENCHMARKS=OFF -- kfuzz-test-programs
echo "[tests] sanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && with_display ctest --output-on-failure --timeout 2400)

# A minute of mutation fuzzing of the saved-state reader under the same
# sanitizers, seeded with the committed states; it prints its seed, and an
# input that fails a check is kept in build-asan/fuzz-failures.
echo "[tests] state fuzzing"
build-asan/tests/kfuzz-state-fuzz --corpus tests/fuzz/corpus --seconds 60 --failures build-asan/fuzz-failures

# Save and restore, audio and the editor on three threads at once under
# ThreadSanitizer, in a tree of its own that holds only the shared code and
# that one test.
bash scripts/build.sh build-tsan -DKFUZZ_JUCE_DIR="$juce_dir" -DKFUZZ_THREAD_SANITIZE=ON -DKFUZZ_PLUGIN_FORMATS=OFF \
    -DKFUZZ_BUILD_BENCHMARKS=OFF -- kfuzz-threading-tests
echo "[tests] thread sanitizer"
TSAN_OPTIONS="halt_on_error=1" with_display build-tsan/tests/kfuzz-threading-tests
