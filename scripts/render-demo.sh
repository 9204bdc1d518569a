#!/usr/bin/env bash
# Renders the demo clip through each fuzz type with the built module, prints
# the loudness of each file beside the dry clip's, and draws the editor.
set -euo pipefail
render="$1"; plugin="$2"; out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
loudness="$here/build/tools/kfuzz-loudness"

printf '%-28s %s\n' "file" "integrated loudness"
printf '%-28s %s\n' "demo-di.wav (dry)" "$("$loudness" "$out/demo-di.wav")"
for mode in Germanium Silicon Tube; do
    file="$out/demo-$(echo "$mode" | tr '[:upper:]' '[:lower:]').wav"
    "$render" --plugin "$plugin" --in "$out/demo-di.wav" --out "$file" \
        --set mode="$mode" --set fuzz=0.7 --set tone=0.55 --set autogain=on 2>/dev/null
    printf '%-28s %s\n' "$(basename "$file")" "$("$loudness" "$file")"
done

# The editor as a host shows it; it needs a display, so Xvfb stands in when
# there is none.
shoot()
{
    if [ -n "${DISPLAY:-}" ]; then "$render" --plugin "$plugin" "$@"; else xvfb-run -a "$render" --plugin "$plugin" "$@"; fi
}
if "$render" --help >/dev/null && shoot --screenshot "$out/editor.png" 2>/dev/null; then
    shoot --screenshot "$out/editor-eq.png" --open-eq both --set fuzz=0.65 --set mode=Silicon \
        --set inMidGain=4.5 --set outHighGain=-3 --set gate=-60 --set bypass=off 2>/dev/null || true
    echo "editor pictures: $out/editor.png $out/editor-eq.png"
fi
