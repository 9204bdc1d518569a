#!/usr/bin/env bash
# CPU cost of the built VST3 (through the render host) beside guitarix's 4x
# oversampled fuzz gx_fuzz (through Debian's lv2file) on the same 60 s guitar
# DI, every fuzz type, mono rows first.
#
# Each round renders the case once with gx_fuzz and once per fuzz type with
# ours, every process pinned to one core, the order reversed every other
# round so a drift of the machine falls on both sides alike. A row gives the
# medians of the rounds: x realtime of each side and the per-round ratio
# (ours over gx_fuzz's CPU in the same round) with its range. Whole-process
# CPU seconds (user + system), start-up included.
#
# gx_fuzz is a mono plug-in and lv2file writes only the first instance's
# channel of a stereo file, so a stereo gx_fuzz render runs one lv2file per
# channel, as a host runs one instance per channel, and joins the two outputs;
# its CPU is the sum less one process start-up (lv2file on a 10 ms file,
# measured in the same round), so each side counts one start.
#
# Usage: tools/bench/compare-peers.sh [options] [BUILD_DIR]
#   --rounds N        rounds per case (default 3)
#   --block N         host block size of both sides (default 512)
#   --rates "R ..."   sample rates (default "44100 48000 96000")
#   --channels "C ..." channel counts (default "1 2": mono first)
#   --modes "M ..."   fuzz types (default "Germanium Silicon Tube")
#   --cpu N           the core every render is pinned to (default: the last
#                     core this shell may run on)
# Environment: KFUZZ_SIMD forces the plug-in's kernels (sse2, avx2, avx512,
# reference).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rounds=3
block=512
rates="44100 48000 96000"
channel_counts="1 2"
modes="Germanium Silicon Tube"
cpu=""
build=""

usage() { sed -n '/^# Usage/,/^# reference/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
whole_number() { [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge "${3:-1}" ] || { echo "compare-peers: $1 needs a whole number, not '$2'" >&2; exit 2; }; }

while [ $# -gt 0 ]; do
    case "$1" in
        --rounds)   [ $# -ge 2 ] || usage; whole_number "$1" "$2"; rounds="$2"; shift 2 ;;
        --block)    [ $# -ge 2 ] || usage; whole_number "$1" "$2"; block="$2"; shift 2 ;;
        --rates)    [ $# -ge 2 ] || usage; rates="$2"; shift 2 ;;
        --channels) [ $# -ge 2 ] || usage; channel_counts="$2"; shift 2 ;;
        --modes)    [ $# -ge 2 ] || usage; modes="$2"; shift 2 ;;
        --cpu)      [ $# -ge 2 ] || usage; whole_number "$1" "$2" 0; cpu="$2"; shift 2 ;;
        -h|--help)  usage ;;
        -*)         echo "compare-peers: unknown option $1" >&2; usage ;;
        *)          [ -z "$build" ] || usage; build="$1"; shift ;;
    esac
done

for count in $channel_counts; do
    case "$count" in 1|2) ;; *) echo "compare-peers: channel counts are 1 or 2, not '$count'" >&2; exit 2 ;; esac
done
for mode in $modes; do
    case "$mode" in Germanium|Silicon|Tube) ;; *) echo "compare-peers: unknown fuzz type '$mode'" >&2; exit 2 ;; esac
done

build="${build:-$here/build}"
render="$build/tools/kfuzz-render_artefacts/Release/kfuzz-render"
plugin="$build/KestrovanFuzz_artefacts/Release/VST3/Kestrovan Fuzz.vst3"
make_demo="$build/tools/kfuzz-make-demo"
gx_fuzz="http://guitarix.sourceforge.net/plugins/gx_fuzz_#fuzz_"
seconds=60

[ -n "$cpu" ] || cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')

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

# JUCE opens ":0.0" when DISPLAY is empty; a name that is no display makes
# the render host connect to no X server at all.
export DISPLAY=no-x-server

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$make_demo" "$work/demo.wav" >/dev/null

# WAV helpers: "make SOURCE TARGET RATE CHANNELS SECONDS" writes the demo DI
# looped, resampled (linear interpolation is plenty for a CPU measurement)
# and, for stereo, with the second channel slightly delayed; "split SOURCE
# PREFIX" writes each channel to PREFIX-N.wav; "join TARGET A B" interleaves
# two mono files; "channels FILE" prints the channel count.
wav()
{
    python3 - "$@" <<'PY'
import struct, sys

def read(path):
    data = open(path, "rb").read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    code, channels, rate, _, _, bits = fmt
    if bits == 32 and code in (3, 0xFFFE):
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
    else:
        sys.exit("compare-peers: unexpected WAV format in " + path)
    return channels, rate, values

def write(path, rate, channels, values):
    payload = struct.pack("<%df" % len(values), *values)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(payload), b"WAVE", b"fmt ", 16, 3, channels,
                         rate, rate * channels * 4, channels * 4, 32, b"data", len(payload))
    open(path, "wb").write(header + payload)

command = sys.argv[1]
if command == "make":
    source, target, rate, channels, seconds = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
    numChannels, sourceRate, frames = read(source)
    mono = frames[::numChannels]
    count, step = int(seconds * rate), sourceRate / rate
    def at(i):
        t = (i * step) % (len(mono) - 1)
        j = int(t)
        return mono[j] + (mono[j + 1] - mono[j]) * (t - j)
    out = []
    for i in range(count):
        out.append(at(i))
        if channels == 2:
            out.append(0.9 * at(max(0, i - 7)))
    write(target, rate, channels, out)
elif command == "split":
    channels, rate, values = read(sys.argv[2])
    for c in range(channels):
        write("%s-%d.wav" % (sys.argv[3], c + 1), rate, 1, values[c::channels])
elif command == "join":
    parts = [read(path) for path in sys.argv[3:]]
    length = min(len(p[2]) for p in parts)
    write(sys.argv[2], parts[0][1], len(parts), [p[2][i] for i in range(length) for p in parts])
elif command == "channels":
    print(read(sys.argv[2])[0])
PY
}

# CPU seconds (user + system) of one command pinned to the chosen core, its
# output thrown away.
cpu_seconds()
{
    python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (usage.ru_utime + usage.ru_stime))' taskset -c "$cpu" "$@"
}

ours()
{
    cpu_seconds "$render" --plugin "$plugin" --in "$1" --out "$work/ours.wav" --block "$block" \
        --set mode="$2" --set fuzz=1 --set autogain=on
}

gx_render() { cpu_seconds lv2file --ignore-clipping -b "$block" -p DRIVE:100 -i "$1" -o "$2" "$gx_fuzz"; }

# gx_fuzz on an input of 1 or 2 channels; writes $work/theirs.wav with as many.
theirs()
{
    local input="$1" channels="$2"
    if [ "$channels" -eq 1 ]; then
        gx_render "$input" "$work/theirs.wav"
        return
    fi
    local first second start
    first=$(gx_render "${input%.wav}-1.wav" "$work/theirs-1.wav")
    second=$(gx_render "${input%.wav}-2.wav" "$work/theirs-2.wav")
    start=$(gx_render "$work/tiny.wav" "$work/tiny-out.wav")
    wav join "$work/theirs.wav" "$work/theirs-1.wav" "$work/theirs-2.wav"
    python3 -c "print('%.4f' % max($first + $second - $start, 0.0))"
}

check_channels()
{
    local got
    got=$(wav channels "$1")
    [ "$got" -eq "$2" ] || { echo "compare-peers: $3 wrote $got channel(s) for a $2-channel input" >&2; exit 1; }
}

echo "$rounds rounds pinned to core $cpu, ${seconds} s of guitar DI, fuzz at maximum, auto gain on, gx_fuzz at"
echo "DRIVE 100, host block $block; whole-process CPU; medians over the rounds and the ratio's range;"
echo "kernels: ${KFUZZ_SIMD:-automatic}"
echo
echo "| rate (Hz) | channels | fuzz type | Kestrovan x realtime | gx_fuzz x realtime | ratio | ratio range |"
echo "|---:|---:|---|---:|---:|---:|---|"

for channels in $channel_counts; do
    for rate in $rates; do
        input="$work/di-$rate-$channels.wav"
        wav make "$work/demo.wav" "$input" "$rate" "$channels" "$seconds"
        wav make "$work/demo.wav" "$work/tiny.wav" "$rate" 1 0.01
        [ "$channels" -eq 1 ] || wav split "$input" "${input%.wav}"

        # Warm-up (page cache, ccache-cold libraries), and the channel check.
        theirs "$input" "$channels" >/dev/null
        check_channels "$work/theirs.wav" "$channels" gx_fuzz
        for mode in $modes; do
            ours "$input" "$mode" >/dev/null
            check_channels "$work/ours.wav" "$channels" Kestrovan
        done

        results="$work/results-$rate-$channels"
        : > "$results"
        for round in $(seq "$rounds"); do
            order="theirs $modes"
            [ $((round % 2)) -eq 0 ] && order=$(echo "$order" | tr ' ' '\n' | tac | tr '\n' ' ')
            line=""
            for side in $order; do
                if [ "$side" = theirs ]; then
                    line="$line theirs=$(theirs "$input" "$channels")"
                else
                    line="$line $side=$(ours "$input" "$side")"
                fi
            done
            echo "$line" >> "$results"
        done

        python3 - "$results" "$rate" "$channels" "$seconds" $modes <<'PY'
import statistics, sys
path, rate, channels, seconds, modes = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5:]
rounds = [dict(item.split("=") for item in line.split()) for line in open(path) if line.strip()]
theirs = [float(r["theirs"]) for r in rounds]
for mode in modes:
    ours = [float(r[mode]) for r in rounds]
    ratios = [a / b for a, b in zip(ours, theirs)]
    print("| %s | %s | %s | %.1f | %.1f | %.2f | %.2f to %.2f |" % (
        rate, "mono" if channels == "1" else "stereo", mode, seconds / statistics.median(ours),
        seconds / statistics.median(theirs), statistics.median(ratios), min(ratios), max(ratios)))
PY
    done
done
