#!/usr/bin/env bash
# Sets everything up, builds Kestrovan Fuzz as VST3, LV2 and standalone app,
# and renders the demo clip through the built VST3 module into out/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

juce_dir=$(bash scripts/bootstrap.sh | tail -n 1)
bash scripts/build.sh build -DKFUZZ_JUCE_DIR="$juce_dir"

artefacts="build/KestrovanFuzz_artefacts/Release"
render="build/tools/kfuzz-render_artefacts/Release/kfuzz-render"
vst3="$artefacts/VST3/Kestrovan Fuzz.vst3"
mkdir -p out

echo "[demo] making the DI clip"
build/tools/kfuzz-make-demo out/demo-di.wav
bash scripts/render-demo.sh "$render" "$vst3" out

echo
echo "Built bundles:"
echo "  VST3:       $here/$vst3"
echo "  LV2:        $here/$artefacts/LV2/Kestrovan Fuzz.lv2"
echo "  Standalone: $here/$artefacts/Standalone/Kestrovan Fuzz"
echo "Install them for your user (~/.vst3, ~/.lv2, ~/.local) with:"
echo "  bash scripts/install.sh"
echo "Demo audio and pictures are in $here/out/"
