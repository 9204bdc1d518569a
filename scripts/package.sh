#!/usr/bin/env bash
# Makes the release archive dist/kestrovan-fuzz-VERSION-linux-x86_64.tar.gz
# (the VST3 and LV2 bundles, the standalone app and its icon, stripped; the
# licences, a README for users and SHA-256 sums of every file in it) and,
# beside it, the source archive kestrovan-fuzz-VERSION-source.tar.gz that the
# licence (AGPL-3.0) asks to go with the binaries.
#
#   scripts/package.sh [--build DIR] [--out DIR]
#
# Builds first when the build folder has no built plug-in yet. The release
# archive is the same bytes for the same build under any umask and with or
# without git: files in name order, owned by root, folders and programs 755,
# other files 644, all dated SOURCE_DATE_EPOCH, else the last commit's date,
# else 2025-01-01.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
out="$here/dist"
export LC_ALL=C

while [ $# -gt 0 ]; do
    case "$1" in
        --build) [ $# -ge 2 ] || exit 2; build="$2"; shift 2 ;;
        --out)   [ $# -ge 2 ] || exit 2; out="$2"; shift 2 ;;
        -h|--help) sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

version=$(sed -n 's/^project(KestrovanFuzz VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
name="kestrovan-fuzz-$version-linux-$(uname -m | sed 's/amd64/x86_64/')"
source_name="kestrovan-fuzz-$version-source"

# A tree without git (an unpacked source archive) has no commit to date from.
has_git=0
git -C "$here" rev-parse --verify -q HEAD >/dev/null 2>&1 && has_git=1
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    mtime="$SOURCE_DATE_EPOCH"
elif [ "$has_git" -eq 1 ]; then
    mtime=$(git -C "$here" log -1 --format=%ct)
else
    mtime=1735689600   # 2025-01-01 00:00 UTC
fi

source "$here/scripts/built-artefacts.sh" package

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root="$stage/$name"
mkdir -p "$root"
cp -R "$vst3" "$lv2" "$root/"
cp "$app" "$root/kestrovan-fuzz"
cp "$icon" "$root/kestrovan-fuzz.png"
cp "$here/LICENSE" "$root/LICENSE"
cp "$here/resources/LICENSE_FONT" "$root/LICENSE_FONT"
sed "s/@VERSION@/$version/g" "$here/packaging/README.txt" > "$root/README.txt"

# Debug symbols and the static symbol table go; the exported entry points stay.
while IFS= read -r -d '' file; do
    if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]; then
        strip --strip-unneeded -- "$file"
    fi
done < <(find "$root" -type f -print0)

# The modes the umask gave the copies do not count.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -perm /111 -exec chmod 755 {} +
find "$root" -type f ! -perm /111 -exec chmod 644 {} +

(cd "$root" && find . -type f ! -name SHA256SUMS -print0 | sort -z | xargs -0 sha256sum | sed 's|  \./|  |' > SHA256SUMS)
chmod 644 "$root/SHA256SUMS"

# Writes a gzipped tar of folder $2 (inside $1) to $3, the same bytes for the same files.
pack()
{
    tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
        --format=gnu -cf - "$2" | gzip -n -9 > "$3.partial"
    mv "$3.partial" "$3"
}

mkdir -p "$out"
archive="$out/$name.tar.gz"
pack "$stage" "$name" "$archive"
(cd "$out" && sha256sum "$name.tar.gz" > "$name.tar.gz.sha256")

# The source of the same commit; without git, the tree as it is, less what builds make.
source_archive="$out/$source_name.tar.gz"
if [ "$has_git" -eq 1 ]; then
    git -C "$here" diff --quiet HEAD -- 2>/dev/null \
        || echo "package.sh: the tree has uncommitted changes; the source archive holds the last commit" >&2
    git -C "$here" -c tar.umask=022 archive --format=tar --prefix="$source_name/" HEAD | gzip -n -9 > "$source_archive.partial"
    mv "$source_archive.partial" "$source_archive"
else
    mkdir -p "$stage/src"
    (cd "$here" && find . -mindepth 1 -maxdepth 1 ! -name '.git' ! -name 'build*' ! -name 'dist' ! -name '.cache' -print0 \
        | xargs -0 cp -R --parents -t "$stage/src")
    mv "$stage/src" "$stage/$source_name"
    find "$stage/$source_name" -type d -exec chmod 755 {} +
    find "$stage/$source_name" -type f -perm /111 -exec chmod 755 {} +
    find "$stage/$source_name" -type f ! -perm /111 -exec chmod 644 {} +
    pack "$stage" "$source_name" "$source_archive"
fi
(cd "$out" && sha256sum "$source_name.tar.gz" > "$source_name.tar.gz.sha256")

echo "$archive"
echo "$source_archive"
