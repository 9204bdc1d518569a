#!/usr/bin/env bash
# Makes the release archive dist/kestrovan-fuzz-VERSION-linux-x86_64.tar.gz:
# the VST3 and LV2 bundles, the standalone app and its icon, the licences, a
# README for users and SHA-256 sums of every file in it.
#
#   scripts/package.sh [--build DIR] [--out DIR]
#
# Builds first when the build folder has no built plug-in yet. The archive is
# the same bytes for the same build: files in name order, owned by root, dated
# by the last commit.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
out="$here/dist"

while [ $# -gt 0 ]; do
    case "$1" in
        --build) [ $# -ge 2 ] || exit 2; build="$2"; shift 2 ;;
        --out)   [ $# -ge 2 ] || exit 2; out="$2"; shift 2 ;;
        -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

version=$(sed -n 's/^project(KestrovanFuzz VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
name="kestrovan-fuzz-$version-linux-$(uname -m | sed 's/amd64/x86_64/')"

source "$here/scripts/built-artefacts.sh" package

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root"
cp -R "$vst3" "$lv2" "$root/"
install -m 755 "$app" "$root/kestrovan-fuzz"
install -m 644 "$icon" "$root/kestrovan-fuzz.png"
install -m 644 "$here/LICENSE" "$root/LICENSE"
install -m 644 "$here/resources/LICENSE_FONT" "$root/LICENSE_FONT"
sed "s/@VERSION@/$version/" "$here/packaging/README.txt" > "$root/README.txt"
(cd "$root" && find . -type f ! -name SHA256SUMS -print0 | sort -z | xargs -0 sha256sum | sed 's|  \./|  |' > SHA256SUMS)

mtime=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)
mkdir -p "$out"
archive="$out/$name.tar.gz"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
    --format=gnu -cf - "$name" | gzip -n > "$archive.partial"
mv "$archive.partial" "$archive"
(cd "$out" && sha256sum "$name.tar.gz" > "$name.tar.gz.sha256")
echo "$archive"
