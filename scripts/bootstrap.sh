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
    # A private apt configuration: its own sources list, state and cache, so
    # the system's package sources stay untouched.
    local apt_root="$CACHE_ROOT/apt"
    mkdir -p "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/etc" "$dl"
    local mirror
    # The Debian archive the system already uses: the source whose suites
    # name bookworm (or a deb line for it), leaving out the security archive.
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
             | awk '/^URIs:/ { uri = $2 } /^Suites:/ && /bookworm( |$)/ { print uri }
                    /^deb / && $3 == "bookworm" { print $2 }' \
             | grep -v security | head -n 1 || true)
    [ -n "$mirror" ] || { echo "bootstrap: no Debian mirror found in the apt sources" >&2; exit 1; }
    echo "deb-src $mirror trixie main" > "$apt_root/etc/sources.list"
    : > "$apt_root/etc/preferences"
    local opts=(-o "Dir::Etc::SourceList=$apt_root/etc/sources.list"
                -o "Dir::Etc::SourceParts=/dev/null"
                -o "Dir::Etc::Preferences=$apt_root/etc/preferences"
                -o "Dir::Etc::PreferencesParts=/dev/null"
                -o "Dir::State=$apt_root/state"
                -o "Dir::Cache=$apt_root/cache"
                -o "APT::Sandbox::User=root")
    log "fetching the juce $JUCE_VERSION source package through a private apt configuration"
    as_root apt-get "${opts[@]}" update -qq >&2
    (cd "$dl" && as_root apt-get "${opts[@]}" source --download-only -qq "juce=$JUCE_VERSION" >&2)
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

install_packages
unpack_juce
echo "$JUCE_DIR"
