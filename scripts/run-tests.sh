#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the unit and component
# tests, the tests of the built VST3 and LV2 bundles, and the unit and
# component tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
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

bash scripts/build.sh build-asan -DKFUZZ_JUCE_DIR="$juce_dir" -DKFUZZ_SANITIZE=ON -DKFUZZ_PLUGIN_FORMATS=OFF \
    -- kfuzz-tests kfuzz-gui-tests
echo "[tests] sanitizer build"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && with_display ctest --output-on-failure --timeout 2400)
