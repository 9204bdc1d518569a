#!/usr/bin/env bash
# CPU cost of the built VST3 (through the render host) beside guitarix's 4x
# oversampled fuzz gx_fuzz (through Debian's lv2file) on the same 60 s guitar
# DI: paired runs A B A B after a warm-up of each, whole-process CPU seconds.
#
# Usage: tools/bench/compare-peers.sh [BUILD_DIR]
# Environment: RATES (default "44100 48000 96000"), CHANNELS ("1 2"),
#              MODES ("Germanium"), PAIRS (2), and KFUZZ_SIMD to force the
#              plug-in's kernels (sse2, avx2, avx512, reference).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$here/build}"
render="$build/tools/kfuzz-render_artefacts/Release/kfuzz-render"
plugin="$build/KestrovanFuzz_artefacts/Release/VST3/Kestrovan Fuzz.vst3"
make_demo="$build/tools/kfuzz-make-demo"
gx_fuzz="http://guitarix.sourceforge.net/plugins/gx_fuzz_#fuzz_"
rates="${RATES:-44100 48000 96000}"
channel_counts="${CHANNELS:-1 2}"
modes="${MODES:-Germanium}"
pairs="${PAIRS:-2}"
seconds=60

for tool in "$render" "$make_demo"; do
    [ -x "$tool" ] || { echo "compare-peers: $tool is missing; build first" >&2; exit 1; }
done
[ -d "$plugin" ] || { echo "compare-peers: $plugin is missing; build first" >&2; exit 1; }

if ! command -v lv2file >/dev/null || [ ! -d /usr/lib/lv2/gx_fuzz.lv2 ]; then
    as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
    echo "[compare-peers] installing lv2file and guitarix-lv2" >&2
    as_root apt-get update -qq >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lv2file guitarix-lv2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$make_demo" "$work/demo.wav" >/dev/null

# The 8 s demo DI looped to 60 s, resampled (linear interpolation is plenty
# for a CPU measurement) and, for stereo, the second channel slightly delayed.
make_input()
{
    python3 - "$work/demo.wav" "$1" "$2" "$3" "$seconds" <<'PY'
import struct, sys
source, target, rate, channels, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
data = open(source, "rb").read()
pos, fmt, samples = 12, None, None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    body = data[pos + 8:pos + 8 + size]
    if tag == b"fmt ":
        fmt = struct.unpack("<HHIIHH", body[:16])
    elif tag == b"data":
        samples = body
    pos += 8 + size + (size & 1)
code, numChannels, sourceRate, _, _, bits = fmt
if bits == 32 and code in (3, 0xFFFE):
    frames = struct.unpack("<%df" % (len(samples) // 4), samples)
elif bits == 16:
    frames = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
else:
    sys.exit("compare-peers: unexpected demo format")
mono = frames[::numChannels]
count = int(seconds * rate)
step = sourceRate / rate
out = []
for i in range(count):
    t = (i * step) % (len(mono) - 1)
    j = int(t)
    f = t - j
    v = mono[j] + (mono[j + 1] - mono[j]) * f
    out.append(v)
    if channels == 2:
        k = max(0, i - 7)
        t2 = (k * step) % (len(mono) - 1)
        j2 = int(t2)
        out.append(0.9 * (mono[j2] + (mono[j2 + 1] - mono[j2]) * (t2 - j2)))
payload = struct.pack("<%df" % len(out), *out)
header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16, 3, channels, rate,
                     rate * channels * 4, channels * 4, 32, b"data", len(payload))
open(target, "wb").write(header + payload)
PY
}

# CPU seconds (user + system) of one command, its output thrown away.
cpu_seconds()
{
    python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f" % (usage.ru_utime + usage.ru_stime))' "$@"
}

ours() { cpu_seconds "$render" --plugin "$plugin" --in "$1" --out "$work/ours.wav" --set mode="$2" --set fuzz=1 --set autogain=on; }
theirs() { cpu_seconds lv2file --ignore-clipping -p DRIVE:100 -i "$1" -o "$work/theirs.wav" "$gx_fuzz"; }

echo "Paired runs ($pairs x A B after a warm-up), ${seconds} s of guitar DI, fuzz at maximum, auto gain on;"
echo "whole-process CPU seconds; kernels: ${KFUZZ_SIMD:-automatic}"
echo
echo "| rate (Hz) | channels | fuzz type | Kestrovan CPU s | x realtime | gx_fuzz CPU s | x realtime | ratio |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|"

for rate in $rates; do
    for channels in $channel_counts; do
        input="$work/di-$rate-$channels.wav"
        make_input "$input" "$rate" "$channels"

        for mode in $modes; do
            ours "$input" "$mode" >/dev/null
            theirs "$input" >/dev/null
            a=0; b=0

            for _ in $(seq "$pairs"); do
                a=$(python3 -c "print($a + $(ours "$input" "$mode"))")
                b=$(python3 -c "print($b + $(theirs "$input"))")
            done

            python3 -c "
a, b, n, s = $a / $pairs, $b / $pairs, $pairs, $seconds
print('| $rate | $channels | $mode | %.2f | %.1f | %.2f | %.1f | %.2f |' % (a, s / a, b, s / b, a / b))"
        done
    done
done
