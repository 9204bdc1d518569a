#!/usr/bin/env bash
# Proves the built binaries run on a plain Debian 11: makes a minimal Debian 11
# root (debootstrap --variant=minbase) with only libfreetype6, libfontconfig1,
# libasound2 and Python added, and inside it loads the VST3 and the LV2 with
# dlopen (RTLD_NOW), reads the VST3 factory's info and the LV2 descriptor's
# URI, and runs the standalone's --version. It downloads Debian 11, so it is
# not part of run-tests.sh. Usage: check-portability.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
artefacts="$build/KestrovanFuzz_artefacts/Release"
CACHE_ROOT="${KFUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrovan-fuzz}"
root="$CACHE_ROOT/debian11-root"

log() { printf '[portability] %s\n' "$*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

for f in "VST3/Kestrovan Fuzz.vst3" "LV2/Kestrovan Fuzz.lv2" "Standalone/Kestrovan Fuzz"; do
    [ -e "$artefacts/$f" ] || { echo "check-portability: $artefacts/$f is not built" >&2; exit 1; }
done

if ! command -v debootstrap >/dev/null 2>&1; then
    log "installing debootstrap"
    as_root apt-get update -qq >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

# The Debian archive the system already uses (as scripts/bootstrap.sh finds it).
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
         | awk '/^URIs:/ { uri = $2 } /^Suites:/ && /bookworm( |$)/ { print uri }
                /^deb / && $3 == "bookworm" { print $2 }' \
         | grep -v security | head -n 1 || true)
[ -n "$mirror" ] || { echo "check-portability: no Debian mirror found in the apt sources" >&2; exit 1; }

extra="libfreetype6,libfontconfig1,libasound2,python3"
if [ "$(cat "$root/.kfuzz-complete" 2>/dev/null)" != "$extra" ]; then
    log "making a minimal Debian 11 root in $root"
    as_root rm -rf "$root"
    as_root debootstrap --variant=minbase --include="$extra" bullseye "$root" "$mirror" >&2
    echo "$extra" | as_root tee "$root/.kfuzz-complete" >/dev/null
fi

glibc=$(as_root chroot "$root" dpkg-query -W -f='${Version}' libc6)
log "Debian $(cat "$root/etc/debian_version"), libc6 $glibc"
for lib in libpng16-16 libjpeg62-turbo zlib1g libstdc++6 libx11-6; do
    if as_root chroot "$root" dpkg-query -W -f='${Status}' "$lib" 2>/dev/null | grep -q "install ok installed"; then
        log "note: $lib is installed in the root (pulled in by the packages above)"
    fi
done

stage="$root/opt/kfuzz"
as_root rm -rf "$stage"
as_root mkdir -p "$stage"
as_root cp -a "$artefacts/VST3/Kestrovan Fuzz.vst3" "$artefacts/LV2/Kestrovan Fuzz.lv2" \
    "$artefacts/Standalone/Kestrovan Fuzz" "$stage/"

as_root tee "$stage/probe.py" >/dev/null <<'PY'
import ctypes, os, sys

failures = 0
def check(ok, text):
    global failures
    print(("ok:   " if ok else "FAIL: ") + text)
    if not ok:
        failures += 1

# VST3: ModuleEntry, the factory's vendor, URL and e-mail, each class's
# category and name, ModuleExit. The interfaces are C++ vtables: FUnknown's
# three methods, then getFactoryInfo, countClasses, getClassInfo.
class PFactoryInfo(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 64), ("url", ctypes.c_char * 256),
                ("email", ctypes.c_char * 128), ("flags", ctypes.c_int32)]
class PClassInfo(ctypes.Structure):
    _fields_ = [("cid", ctypes.c_char * 16), ("cardinality", ctypes.c_int32),
                ("category", ctypes.c_char * 32), ("name", ctypes.c_char * 64)]

vst3 = "/opt/kfuzz/Kestrovan Fuzz.vst3/Contents/x86_64-linux/Kestrovan Fuzz.so"
lib = ctypes.CDLL(vst3, mode=os.RTLD_NOW | os.RTLD_LOCAL)
check(True, "dlopen(RTLD_NOW) " + vst3)
lib.ModuleEntry.argtypes = [ctypes.c_void_p]
lib.ModuleEntry.restype = ctypes.c_bool
check(lib.ModuleEntry(lib._handle), "VST3 ModuleEntry")
lib.GetPluginFactory.restype = ctypes.c_void_p
factory = lib.GetPluginFactory()
check(bool(factory), "VST3 GetPluginFactory")
vtable = ctypes.cast(ctypes.c_void_p.from_address(factory).value, ctypes.POINTER(ctypes.c_void_p))
getFactoryInfo = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(PFactoryInfo))(vtable[3])
countClasses = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p)(vtable[4])
getClassInfo = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(PClassInfo))(vtable[5])
release = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p)(vtable[2])
info = PFactoryInfo()
check(getFactoryInfo(factory, ctypes.byref(info)) == 0 and info.vendor == b"Kestrovan",
      "VST3 factory info: vendor %r, url %r, e-mail %r" % (info.vendor.decode(), info.url.decode(), info.email.decode()))
classes = countClasses(factory)
check(classes >= 2, "VST3 factory has %d classes" % classes)
for i in range(classes):
    ci = PClassInfo()
    getClassInfo(factory, i, ctypes.byref(ci))
    print("      class %d: %s / %s" % (i, ci.category.decode(), ci.name.decode()))
release(factory)
lib.ModuleExit.restype = ctypes.c_bool
check(lib.ModuleExit(), "VST3 ModuleExit")

# LV2: the descriptor's first field is the plug-in's URI.
lv2 = "/opt/kfuzz/Kestrovan Fuzz.lv2/libKestrovan Fuzz.so"
lib2 = ctypes.CDLL(lv2, mode=os.RTLD_NOW | os.RTLD_LOCAL)
check(True, "dlopen(RTLD_NOW) " + lv2)
lib2.lv2_descriptor.argtypes = [ctypes.c_uint32]
lib2.lv2_descriptor.restype = ctypes.POINTER(ctypes.c_char_p)
descriptor = lib2.lv2_descriptor(0)
uri = descriptor[0].decode() if descriptor else ""
check(uri == "https://kestrovan.example/plugins/fuzz", "LV2 descriptor URI %s" % uri)
sys.exit(1 if failures else 0)
PY

log "loading the plug-ins inside the Debian 11 root"
status=0
as_root chroot "$root" env -i PATH=/usr/bin:/bin python3 /opt/kfuzz/probe.py || status=1

log "running the standalone's --version inside the Debian 11 root"
if version=$(as_root timeout 30 chroot "$root" env -i PATH=/usr/bin:/bin "/opt/kfuzz/Kestrovan Fuzz" --version 2>&1); then
    echo "ok:   standalone --version: $version"
else
    echo "FAIL: standalone --version: $version"
    status=1
fi

if [ "$status" -eq 0 ]; then
    echo "portable: the VST3, LV2 and standalone load and run on Debian 11 (libc6 $glibc) with only libfreetype6, libfontconfig1, libasound2 added"
fi
exit "$status"
