#!/usr/bin/env bash
# Installs every package the build, the tests and the demo need, and fetches
# JUCE 8 as Debian's source package into a cache outside the clone.
# Safe to run again: each step checks whether it is already done.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
JUCE_DSC_SHA256="875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58"
JUCE_ORIG_SHA256="4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef"
CACHE_ROOT="${KFUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrovan-fuzz}"
PATCH_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/patches/juce"

log() { printf '[bootstrap] %s\n' "$*" >&2; }

as_root()
{
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

PACKAGES=(
    build-essential cmake ninja-build pkg-config dpkg-dev patch ccache
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    zlib1g-dev libjpeg-dev libpng-dev libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev xvfb xauth qemu-user
    libjack-jackd2-dev jackd2 liblilv-dev x11-utils strace
)

install_packages()
{
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        log "system packages already installed"
        return
    fi
    log "installing: ${missing[*]}"
    as_root apt-get update -qq >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

check_sha()
{
    echo "$2  $1" | sha256sum -c --quiet - >/dev/null 2>&1
}

# A private apt configuration: its own sources list, state and cache, so
# the system's package sources stay untouched. It reads the Debian archive the
# system already uses: sources from trixie (JUCE) and bookworm (the image
# codecs), and binary packages from bullseye (the libraries the shipped
# binaries link against, see build_sysroot).
APT_OPTS=()
private_apt_update()
{
    [ ${#APT_OPTS[@]} -eq 0 ] || return 0
    local apt_root="$CACHE_ROOT/apt"
    mkdir -p "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/etc"
    local mirror
    # The source whose suites name bookworm (or a deb line for it), leaving
    # out the security archive.
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
             | awk '/^URIs:/ { uri = $2 } /^Suites:/ && /bookworm( |$)/ { print uri }
                    /^deb / && $3 == "bookworm" { print $2 }' \
             | grep -v security | head -n 1 || true)
    [ -n "$mirror" ] || { echo "bootstrap: no Debian mirror found in the apt sources" >&2; exit 1; }
    printf 'deb-src %s trixie main\ndeb-src %s bookworm main\ndeb [arch=amd64] %s bullseye main\n' \
        "$mirror" "$mirror" "$mirror" > "$apt_root/etc/sources.list"
    : > "$apt_root/etc/preferences"
    APT_OPTS=(-o "Dir::Etc::SourceList=$apt_root/etc/sources.list"
              -o "Dir::Etc::SourceParts=/dev/null"
              -o "Dir::Etc::Preferences=$apt_root/etc/preferences"
              -o "Dir::Etc::PreferencesParts=/dev/null"
              -o "Dir::State=$apt_root/state"
              -o "Dir::Cache=$apt_root/cache"
              -o "APT::Sandbox::User=root")
    log "updating the private package lists"
    as_root apt-get "${APT_OPTS[@]}" update -qq >&2
}

# Downloads and verifies Debian's source package once; the patched trees
# below are all unpacked from it.
download_juce()
{
    local dl="$CACHE_ROOT/download"
    local dsc="$dl/juce_${JUCE_VERSION}.dsc"
    if [ -f "$dsc" ] && check_sha "$dsc" "$JUCE_DSC_SHA256" \
        && ls "$dl"/juce_8.0.6+ds.orig.tar.* >/dev/null 2>&1 \
        && check_sha "$(ls "$dl"/juce_8.0.6+ds.orig.tar.* | head -n 1)" "$JUCE_ORIG_SHA256"; then
        return
    fi
    mkdir -p "$dl"
    private_apt_update
    log "fetching the juce $JUCE_VERSION source package through a private apt configuration"
    (cd "$dl" && as_root apt-get "${APT_OPTS[@]}" source --download-only -qq "juce=$JUCE_VERSION" >&2)
    local orig
    orig=$(ls "$dl"/juce_8.0.6+ds.orig.tar.* | head -n 1)
    check_sha "$dsc" "$JUCE_DSC_SHA256" || { echo "bootstrap: checksum mismatch for $dsc" >&2; exit 1; }
    check_sha "$orig" "$JUCE_ORIG_SHA256" || { echo "bootstrap: checksum mismatch for $orig" >&2; exit 1; }
    log "checksums verified"
}

# Our own fixes to JUCE, applied on top of Debian's tree. patches/juce/series
# lists them in order, each with its SHA-256 in sha256sum's format. The
# unpacked tree is named after the series' own checksum, so a tree always
# holds exactly the listed patches, and trees for other series (another
# branch, an older clone) sit beside it untouched.
juce_tree_name()
{
    local series="$PATCH_DIR/series"
    if [ ! -s "$series" ] || ! grep -q '[^[:space:]]' "$series"; then
        echo "juce-8.0.6"
    else
        echo "juce-8.0.6-p$(sha256sum < "$series" | cut -c1-12)"
    fi
}

unpack_juce()
{
    JUCE_DIR="$CACHE_ROOT/$(juce_tree_name)"
    local series="$PATCH_DIR/series"
    if [ -s "$series" ]; then
        (cd "$PATCH_DIR" && sha256sum -c --quiet --strict series >&2) \
            || { echo "bootstrap: a JUCE patch does not match its checksum in patches/juce/series" >&2; exit 1; }
    fi
    if [ -f "$JUCE_DIR/.kfuzz-complete" ]; then
        log "JUCE 8 source already unpacked in $JUCE_DIR"
        return
    fi
    download_juce
    local work="$JUCE_DIR.partial"
    rm -rf "$work"
    log "unpacking with dpkg-source"
    dpkg-source --no-check -x "$CACHE_ROOT/download/juce_${JUCE_VERSION}.dsc" "$work" >/dev/null
    if [ -s "$series" ]; then
        local sum name
        while read -r sum name; do
            [ -n "$name" ] || continue
            log "applying patches/juce/$name"
            patch -d "$work" -p1 --batch --forward --silent < "$PATCH_DIR/$name" >&2 \
                || { echo "bootstrap: patches/juce/$name does not apply" >&2; exit 1; }
        done < "$series"
    fi
    touch "$work/.kfuzz-complete"
    rm -rf "$JUCE_DIR"
    mv "$work" "$JUCE_DIR"
    log "JUCE 8 ready in $JUCE_DIR"
}

# The image codecs and zlib go into the shipped binaries statically, so they
# load on systems whose libjpeg/libpng sonames differ from Debian's. Debian's
# own static libraries are not position-independent: these are built from
# Debian's source packages with -fPIC, into $CACHE_ROOT/codecs.
CODEC_SOURCES=(
    "zlib 1:1.2.13.dfsg-1 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8"
    "libpng1.6 1.6.39-2+deb12u5 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188"
    "libjpeg-turbo 1:2.1.5-2 d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d"
)
CODEC_RECIPE=2

# Fetches one source package, checks its .dsc against the pinned checksum and
# every file against the .dsc's own SHA-256 list, and unpacks it into $3.
fetch_source()
{
    local name="$1" version="$2" dsc_sha="$3" dest="$4"
    local dl="$CACHE_ROOT/download"
    local dsc="$dl/${name}_${version#*:}.dsc"
    mkdir -p "$dl"
    if ! { [ -f "$dsc" ] && check_sha "$dsc" "$dsc_sha"; }; then
        private_apt_update
        log "fetching the $name $version source package"
        (cd "$dl" && as_root apt-get "${APT_OPTS[@]}" source --download-only -qq "$name=$version" >&2)
    fi
    check_sha "$dsc" "$dsc_sha" || { echo "bootstrap: checksum mismatch for $dsc" >&2; exit 1; }
    (cd "$dl" && awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dsc" \
        | sha256sum -c --quiet --strict - >&2) \
        || { echo "bootstrap: a file of $name does not match $dsc" >&2; exit 1; }
    rm -rf "$dest"
    dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
}

build_codecs()
{
    CODEC_DIR="$CACHE_ROOT/codecs"
    local stamp
    stamp=$(printf '%s\n' "${CODEC_SOURCES[@]}" "recipe $CODEC_RECIPE" | sha256sum | cut -c1-16)
    if [ "$(cat "$CODEC_DIR/.kfuzz-complete" 2>/dev/null)" = "$stamp" ]; then
        log "image codecs already built in $CODEC_DIR"
        return
    fi
    local work="$CACHE_ROOT/codecs.build" out="$CODEC_DIR"
    local jobs="${KFUZZ_JOBS:-$(nproc)}"
    rm -rf "$work" "$out"
    mkdir -p "$work" "$out"
    local flags="-O2 -fPIC -fvisibility=hidden"
    local entry name version sum
    for entry in "${CODEC_SOURCES[@]}"; do
        read -r name version sum <<< "$entry"
        fetch_source "$name" "$version" "$sum" "$work/$name"
        log "building $name $version (static, position-independent)"
        case "$name" in
            zlib)
                (cd "$work/$name" && CFLAGS="$flags" ./configure --static --prefix="$out" >/dev/null \
                    && make -j"$jobs" libz.a >/dev/null && make install >/dev/null) ;;
            libpng1.6)
                (cd "$work/$name" && ./configure --prefix="$out" --disable-shared --enable-static --with-pic \
                    CFLAGS="$flags" CPPFLAGS="-I$out/include" LDFLAGS="-L$out/lib" >/dev/null \
                    && make -j"$jobs" libpng16.la >/dev/null && make install-libLTLIBRARIES install-pkgincludeHEADERS \
                    install-nodist_pkgincludeHEADERS install-pkgconfigDATA install-header-links install-library-links >/dev/null 2>&1 \
                    && ln -sf libpng16.pc "$out/lib/pkgconfig/libpng.pc") ;;
            libjpeg-turbo)
                cmake -S "$work/$name" -B "$work/$name/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_C_FLAGS="$flags" \
                    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
                    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null \
                    && ninja -C "$work/$name/build" -j "$jobs" jpeg-static >/dev/null \
                    && install -m 644 "$work/$name/build/libjpeg.a" "$out/lib/" \
                    && install -m 644 "$work/$name/jpeglib.h" "$work/$name/jerror.h" "$work/$name/jmorecfg.h" \
                           "$work/$name/build/jconfig.h" "$out/include/" \
                    && sed -e "s|@PREFIX@|$out|" > "$out/lib/pkgconfig/libjpeg.pc" <<'PC'
prefix=@PREFIX@
libdir=${prefix}/lib
includedir=${prefix}/include

Name: libjpeg
Description: libjpeg-turbo, static and position-independent
Version: 2.1.5
Libs: -L${libdir} -ljpeg
Cflags: -I${includedir}
PC
                ;;
        esac || { echo "bootstrap: building $name failed" >&2; exit 1; }
    done
    rm -rf "$work"
    echo "$stamp" > "$out/.kfuzz-complete"
    log "image codecs ready in $out"
}

# The shipped binaries link against Debian 11's C library (glibc 2.31) and the
# few system libraries they may need at run time, so what they require is what
# Debian 11 and Ubuntu 20.04 provide. Only the link uses this tree; the code
# compiles against the system's headers (libc_nonshared.a of 2.31 supplies the
# stat family that newer headers call directly).
SYSROOT_DEBS=(
    "libc6 2.31-13+deb11u11 05f7264da867b37f4c5ce49266b558ea1e81e05a9464f623152fca70f3550282"
    "libc6-dev 2.31-13+deb11u11 e7f7b45d9c5cfcf37609f0b6efd3c645272c812144703af89dfd32218fcb0fd3"
    "libgcc-s1 10.2.1-6 e478f2709d8474165bb664de42e16950c391f30eaa55bc9b3573281d83a29daf"
    "libfreetype6 2.10.4+dfsg-1+deb11u1 b21cfdd12adf6cac4af320c2485fb62a8a5edc6f9768bc2288fd686f4fa6dfdf"
    "libfontconfig1 2.13.1-4.2 b92861827627a76e74d6f447a5577d039ef2f95da18af1f29aa98fb96baea4c1"
    "libasound2 1.2.4-1.1 d8c9b5182768db2a7c5c73f1eed0b1be1431ae4f41084d502b325d06d5b0f648"
    "libexpat1 2.2.10-2+deb11u5 5744040c4735bcdd51238aebfa3e402b857244897f1007f61154982ebe5abbd7"
    "libuuid1 2.36.1-8+deb11u2 60d982ddfbc6f3cba122b26a887bec00722247e6c657968704daf93d93f5afe3"
    "libpng16-16 1.6.37-3 7d5336af395d1f658d0e66d74d0e1f4c632028750e7e04314d1a650e0317f3d6"
    "zlib1g 1:1.2.11.dfsg-2+deb11u2 03d2ab2174af76df6f517b854b77460fbdafc3dac0dca979317da67538159a3e"
    "libbrotli1 1.0.9-2+b2 65ca7d8b03e9dac09c5d544a89dd52d1aeb74f6a19583d32e4ff5f0c77624c24"
)

build_sysroot()
{
    SYSROOT_DIR="$CACHE_ROOT/sysroot-debian11"
    local stamp
    stamp=$(printf '%s\n' "${SYSROOT_DEBS[@]}" "recipe 3" | sha256sum | cut -c1-16)
    if [ "$(cat "$SYSROOT_DIR/.kfuzz-complete" 2>/dev/null)" = "$stamp" ]; then
        log "Debian 11 link tree already in $SYSROOT_DIR"
        return
    fi
    local dl="$CACHE_ROOT/download/debian11" work="$SYSROOT_DIR.partial"
    mkdir -p "$dl"
    rm -rf "$work"
    mkdir -p "$work"
    local entry name version sum deb
    for entry in "${SYSROOT_DEBS[@]}"; do
        read -r name version sum <<< "$entry"
        deb="$dl/${name}_${version//:/%3a}_amd64.deb"
        if ! { [ -f "$deb" ] && check_sha "$deb" "$sum"; }; then
            private_apt_update
            log "fetching $name $version (Debian 11)"
            (cd "$dl" && as_root apt-get "${APT_OPTS[@]}" download -qq "$name=$version" >&2)
        fi
        check_sha "$deb" "$sum" || { echo "bootstrap: checksum mismatch for $deb" >&2; exit 1; }
        dpkg-deb -x "$deb" "$work"
    done
    # Absolute links (libc6-dev's libdl.so -> /lib/...) would lead the linker
    # out of the tree to the system's newer libraries: they point inside it.
    local link target
    while IFS= read -r link; do
        target=$(readlink "$link")
        case "$target" in /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work$target")" "$link" ;; esac
    done < <(find "$work" -type l)
    # The link names the -dev packages would add (libgcc_s.so stays gcc's own
    # script, which adds libgcc.a after the tree's libgcc_s.so.1).
    local lib="$work/usr/lib/x86_64-linux-gnu"
    for so in libfreetype.so.6 libfontconfig.so.1 libasound.so.2; do
        ln -sf "$(basename "$(readlink -f "$lib/$so")")" "$lib/${so%.*}"
    done
    echo "$stamp" > "$work/.kfuzz-complete"
    rm -rf "$SYSROOT_DIR"
    mv "$work" "$SYSROOT_DIR"
    log "Debian 11 link tree ready in $SYSROOT_DIR"
}

install_packages
build_codecs
build_sysroot
unpack_juce
echo "$JUCE_DIR"
