#!/usr/bin/env bash
# Rewrites the editor's golden pictures in tests/gui/golden from what the
# editor draws now, after an intended change of the drawing. Look at every
# changed picture (git diff --stat, an image viewer) before committing them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

juce_dir=$(bash scripts/bootstrap.sh | tail -n 1)
bash scripts/build.sh build -DKFUZZ_JUCE_DIR="$juce_dir" -- kfuzz-gui-tests

run=(env KFUZZ_UPDATE_GOLDENS=1 build/tests/kfuzz-gui-tests --gtest_filter='Editor/EditorGolden.*')
if [ -n "${DISPLAY:-}" ]; then "${run[@]}"; else xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"; fi
git status --short tests/gui/golden
