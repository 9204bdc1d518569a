#!/usr/bin/env python3
"""Renders a fixed set of cases through two builds' bundles and compares the
outputs byte for byte: a change that should leave the sound alone (a move of
files, a new structure) proves it here.

usage: render-parity.py OLD_BUILD NEW_BUILD [WORK_DIR]

Each BUILD is a build folder (or a copy of one's artefacts) holding
KestrovanFuzz_artefacts/Release/{VST3,LV2} and
tools/kfuzz-render_artefacts/Release/kfuzz-render. The inputs are the demo DI
(made by NEW_BUILD's tools/kfuzz-make-demo), noise bursts and a sweep, mono
and stereo at 44.1, 48 and 96 kHz. Prints one line per case and exits 1 if
any output differs."""

import hashlib
import math
import os
import random
import struct
import subprocess
import sys


def write_float_wav(path, channels, rate, frames):
    """frames: list of per-channel lists of floats."""
    n = len(frames[0])
    data = bytearray()
    for i in range(n):
        for c in range(channels):
            data += struct.pack("<f", frames[c][i])
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_float_wav(path):
    """The samples of a mono 32-bit float WAV (as kfuzz-make-demo writes it)."""
    with open(path, "rb") as f:
        blob = f.read()
    pos = 12
    channels = bits = None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            _, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            assert channels == 1 and bits == 32
            return list(struct.unpack("<%df" % (len(body) // 4), body))
        pos += 8 + size + (size & 1)
    raise SystemExit("no data in " + path)


def make_inputs(work, new_build):
    demo = os.path.join(work, "demo-source.wav")
    subprocess.run([os.path.join(new_build, "tools", "kfuzz-make-demo"), demo], check=True)
    dry = read_float_wav(demo)[: 48000 * 4]

    def stereo(x):
        delayed = [0.0] * 37 + x[:-37]
        return [x, [0.8 * v for v in delayed]]

    rng = random.Random(7)

    def bursts(rate, seconds):
        out = []
        for i in range(int(rate * seconds)):
            t = i / rate
            out.append(0.4 * (rng.random() * 2 - 1) if math.fmod(t, 0.5) < 0.2 else 0.0)
        return out

    def sweep(rate, seconds):
        return [0.3 * math.sin(2 * math.pi * 40 * 0.25 / math.log(2) * (2 ** (i / rate / 0.25) - 1))
                for i in range(int(rate * seconds))]

    inputs = {
        "demo48-mono": (1, 48000, [dry]),
        # The same samples read at other rates: a guitar-like signal for each.
        "demo44-stereo": (2, 44100, stereo(dry)),
        "demo96-stereo": (2, 96000, stereo(dry)),
        "bursts48-stereo": (2, 48000, stereo(bursts(48000, 3.0))),
        "bursts44-mono": (1, 44100, [bursts(44100, 3.0)]),
        "sweep96-mono": (1, 96000, [sweep(96000, 2.0)]),
        "sweep44-stereo": (2, 44100, stereo(sweep(44100, 2.0))),
    }
    paths = {}
    for name, (channels, rate, frames) in inputs.items():
        paths[name] = os.path.join(work, name + ".wav")
        write_float_wav(paths[name], channels, rate, frames)
    return paths


EQS = ["inLowGain=6", "inMidGain=-4", "inHighGain=3", "inMidQ=2", "inEqOn=on",
       "outLowGain=4", "outMidGain=3", "outHighGain=-6", "outEqOn=on"]

# (name, input, format, block, --set values, --at changes)
CASES = []
for mode in ("Germanium", "Silicon", "Tube"):
    CASES += [
        (mode + "-default", "demo48-mono", "vst3", 512, ["mode=" + mode], []),
        (mode + "-hot-dark", "demo44-stereo", "vst3", 256, ["mode=" + mode, "fuzz=1", "tone=0.1"], []),
        (mode + "-eqs", "demo96-stereo", "vst3", 512, ["mode=" + mode, "fuzz=0.7", "tone=0.8"] + EQS, []),
        (mode + "-eqs-noag", "sweep44-stereo", "vst3", 1000,
         ["mode=" + mode, "fuzz=0.6", "autogain=off", "mix=0.5", "volume=-6"] + EQS, []),
        (mode + "-gate", "bursts48-stereo", "vst3", 64,
         ["mode=" + mode, "fuzz=0.9", "gate=-45", "gateRelease=300", "gateFloor=-30"], []),
        (mode + "-lv2", "bursts44-mono", "lv2", 128, ["mode=" + mode, "fuzz=0.5", "tone=0.3"] + EQS, []),
    ]
CASES += [
    ("bypass-automation", "demo48-mono", "vst3", 512, ["fuzz=0.8"], ["1.0", "bypass=on", "2.0", "bypass=off"]),
    ("bypass-automation-lv2", "demo44-stereo", "lv2", 480, ["fuzz=0.8"] + EQS,
     ["1.0", "bypass=on", "2.5", "bypass=off"]),
    ("mode-automation", "demo48-mono", "vst3", 333, ["fuzz=0.6"], ["1.0", "mode=Tube", "2.0", "mode=Silicon"]),
    ("knob-automation", "demo44-stereo", "vst3", 512, ["fuzz=0.2", "tone=0.5"],
     ["0.7", "fuzz=0.9", "1.3", "tone=0.9", "2.1", "volume=-12", "2.6", "mix=0.3"]),
    ("eq-automation", "demo44-stereo", "vst3", 512, EQS,
     ["0.8", "inLowGain=12", "1.2", "inEqOn=off", "1.9", "inEqOn=on", "2.4", "outEqOn=off",
      "2.8", "inMidFreq=2000", "3.2", "inMidQ=0.5"]),
    ("autogain-automation", "demo48-mono", "vst3", 4096, ["fuzz=0.7"] + EQS,
     ["1.0", "autogain=off", "2.0", "autogain=on"]),
    ("gate-automation", "bursts48-stereo", "vst3", 1, ["gate=-50"], ["1.1", "gate=-20", "2.0", "gate=-96"]),
    ("sweep-mono-lv2", "sweep96-mono", "lv2", 4096, ["mode=Silicon", "fuzz=1", "tone=1"], []),
]


def bundle(build, fmt):
    folder = os.path.join(build, "KestrovanFuzz_artefacts", "Release")
    return os.path.join(folder, "VST3", "Kestrovan Fuzz.vst3") if fmt == "vst3" \
        else os.path.join(folder, "LV2", "Kestrovan Fuzz.lv2")


def render(build, case, inputs, out):
    name, source, fmt, block, settings, changes = case
    command = [os.path.join(build, "tools", "kfuzz-render_artefacts", "Release", "kfuzz-render"),
               "--plugin", bundle(build, fmt), "--in", inputs[source], "--out", out, "--block", str(block)]
    for s in settings:
        command += ["--set", s]
    for i in range(0, len(changes), 2):
        command += ["--at", changes[i], changes[i + 1]]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else "/tmp/kfuzz-render-parity"
    os.makedirs(work, exist_ok=True)
    inputs = make_inputs(work, new)
    differing = 0
    for case in CASES:
        a = render(old, case, inputs, os.path.join(work, case[0] + "-old.wav"))
        b = render(new, case, inputs, os.path.join(work, case[0] + "-new.wav"))
        same = a == b
        differing += 0 if same else 1
        print("%-26s %s %s" % (case[0], a[:16], "same" if same else "DIFFERS " + b[:16]))
    print("%d cases, %d differ" % (len(CASES), differing))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
