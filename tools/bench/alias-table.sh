#!/usr/bin/env bash
# Aliasing at full drive: sines at 997, 2500, 5000 and 7000 Hz (moved to exact
# analysis bins) at -12 and -24 dBFS, 48 kHz, through each fuzz type at fuzz 1
# (auto gain off, the rest at defaults) of the built VST3, and through
# guitarix's 4x oversampled gx_fuzz at DRIVE 100 (Debian's guitarix-lv2,
# through lv2file). Per row and column: alias-to-harmonic energy and the
# strongest single alias re the fundamental, 20 Hz to 20 kHz, in dB.
#
# Usage: tools/bench/alias-table.sh [BUILD_DIR]
# Environment: QUALITIES (default "standard high"), PEER (1: also gx_fuzz).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$here/build}"
render="$build/tools/kfuzz-render_artefacts/Release/kfuzz-render"
plugin="${PLUGIN:-$build/KestrovanFuzz_artefacts/Release/VST3/Kestrovan Fuzz.vst3}"
alias_tool="$build/tools/bench/kfuzz-alias"
gx_fuzz="http://guitarix.sourceforge.net/plugins/gx_fuzz_#fuzz_"
qualities="${QUALITIES:-standard high}"
peer="${PEER:-1}"

for tool in "$render" "$alias_tool"; do
    [ -x "$tool" ] || { echo "alias-table: $tool is missing; build first" >&2; exit 1; }
done

if [ "$peer" = 1 ] && { ! command -v lv2file >/dev/null || [ ! -d /usr/lib/lv2/gx_fuzz.lv2 ]; }; then
    as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    echo "[alias-table] installing lv2file and guitarix-lv2" >&2
    as_root apt-get update -qq >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lv2file guitarix-lv2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

header="| level | Hz |"
rule="|---:|---:|"
for quality in $qualities; do
    for mode in Germanium Silicon Tube; do
        header="$header $mode ($quality) |"; rule="$rule---:|"
    done
done
[ "$peer" = 1 ] && { header="$header gx_fuzz |"; rule="$rule---:|"; }
echo "$header"
echo "$rule"

for level in -12 -24; do
    for frequency in 997 2500 5000 7000; do
        "$alias_tool" sine "$frequency" "$level" "$work/sine.wav"
        row="| $level | $frequency |"
        for quality in $qualities; do
            quality_args=()
            [ "$quality" != standard ] && quality_args=(--quality "$quality")
            for mode in Germanium Silicon Tube; do
                "$render" --plugin "$plugin" --in "$work/sine.wav" --out "$work/out.wav" "${quality_args[@]}" \
                    --set fuzz=1 --set mode="$mode" --set autogain=off >/dev/null 2>&1
                row="$row $("$alias_tool" measure "$frequency" "$work/out.wav" | tr ' ' /) |"
            done
        done
        if [ "$peer" = 1 ]; then
            lv2file --ignore-clipping -p DRIVE:100 -i "$work/sine.wav" -o "$work/peer.wav" "$gx_fuzz" >/dev/null 2>&1
            row="$row $("$alias_tool" measure "$frequency" "$work/peer.wav" | tr ' ' /) |"
        fi
        echo "$row"
    done
done
