#!/usr/bin/env bash
# Checks that the shipped binaries need no more than a Debian 11 or Ubuntu
# 20.04 system provides: only the allowed libraries in DT_NEEDED, symbol
# versions within glibc 2.31 (libstdc++ 3.4.28 where it is shared), and a
# dynamic symbol table that shows the host the format's entry points only.
# Usage: check-binaries.sh VST3_MODULE LV2_MODULE STANDALONE
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 VST3_MODULE LV2_MODULE STANDALONE" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ALLOWED_LIBS="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2
              libgcc_s.so.1 libstdc++.so.6 libfreetype.so.6 libfontconfig.so.1"

# version_le A B: true when version A (dotted numbers) is at most B.
version_le() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$1" ]; }

check()
{
    local file="$1" extra_libs="$2" exports="$3"
    local name
    name=$(basename "$file")
    [ -f "$file" ] || { fail "$file is missing"; return; }

    local lib
    for lib in $(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        case " $(echo $ALLOWED_LIBS) $extra_libs " in
            *" $lib "*) ;;
            *) fail "$name needs $lib" ;;
        esac
    done

    # The version-needed entries: "FILE VERSION" pairs.
    local needs
    needs=$(readelf -V -W "$file" | sed -n '/Version needs section/,$p' \
            | awk '/File:/ { for (i = 1; i <= NF; ++i) if ($i == "File:") f = $(i + 1) }
                   /Name:/ { for (i = 1; i <= NF; ++i) if ($i == "Name:") print f, $(i + 1) }')
    [ -n "$needs" ] || fail "$name: no version-needed entries found"
    local soname version
    while read -r soname version; do
        [ -n "$version" ] || continue
        case "$version" in
            GLIBC_PRIVATE) fail "$name needs GLIBC_PRIVATE ($soname)" ;;
            GLIBC_*)   version_le "${version#GLIBC_}" 2.31 || fail "$name needs $version ($soname)" ;;
            GLIBCXX_*) version_le "${version#GLIBCXX_}" 3.4.28 || fail "$name needs $version ($soname)" ;;
            CXXABI_*)  version_le "${version#CXXABI_}" 1.3.12 || fail "$name needs $version ($soname)" ;;
            GCC_*)     version_le "${version#GCC_}" 10.0.0 || fail "$name needs $version ($soname)" ;;
            ALSA_*)    [ "$soname" = libasound.so.2 ] || fail "$name needs $version from $soname" ;;
            *)         fail "$name needs $version from $soname" ;;
        esac
    done <<< "$needs"

    local defined
    defined=$(objdump -T "$file" | awk '$0 ~ / (DF|DO) / && $0 !~ /\*UND\*/ { print $NF }' | sort | tr '\n' ' ')
    if [ "$defined" != "$exports" ]; then
        fail "$name exports $(echo $defined | wc -w) symbols ($(echo $defined | cut -d' ' -f1-4) ...), expected '${exports% }'"
    fi
}

check "$1" "" "GetPluginFactory ModuleEntry ModuleExit "
check "$2" "" "lv2_descriptor lv2ui_descriptor "
check "$3" "libasound.so.2" ""

if [ "$failures" -gt 0 ]; then
    echo "$failures portability problem(s)"
    exit 1
fi
echo "portable: the VST3, LV2 and standalone need glibc 2.31 at most and only the allowed libraries"
