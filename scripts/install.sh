#!/usr/bin/env bash
# Installs Kestrovan Fuzz from a build folder, or removes what it installed.
#
#   scripts/install.sh                  for this user: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   scripts/install.sh --prefix DIR     system-wide: DIR/lib/vst3, DIR/lib/lv2, DIR/bin, DIR/share
#   scripts/install.sh --uninstall      removes the files it installed that are unchanged
#   scripts/install.sh --build DIR      installs from another build folder (default: build)
#   DESTDIR=STAGE scripts/install.sh --prefix /usr
#                                       stages under STAGE/usr; the menu entry and the
#                                       manifest name the /usr paths the files will have
#
# Builds first when the build folder has no built plug-in yet. It never
# replaces a file it did not put there: when one is in the way it names it
# and stops before changing anything. Every installed file is written to a
# manifest beside the installed files with its SHA-256; --uninstall reads it
# back, removes the files that are as installed and keeps (and names) the
# ones changed since.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prefix=""
uninstall=0
build="$here/build"

usage() { sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
    case "$1" in
        --prefix)    [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix="$2"; shift 2 ;;
        --prefix=*)  prefix="${1#--prefix=}"; shift ;;
        --build)     [ $# -ge 2 ] || { usage >&2; exit 2; }; build="$2"; shift 2 ;;
        --build=*)   build="${1#--build=}"; shift ;;
        --uninstall) uninstall=1; shift ;;
        -h|--help)   usage; exit 0 ;;
        *)           echo "install.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

# The staging root; every path below is the final one, written under it.
stage="${DESTDIR:-}"
stage="${stage%/}"

if [ -n "$prefix" ]; then
    if [ -n "$stage" ]; then
        case "$prefix" in /*) ;; *) echo "install.sh: with DESTDIR the prefix must be absolute: $prefix" >&2; exit 2 ;; esac
    fi
    prefix="$(realpath -ms -- "$prefix")"
    vst3_dir="$prefix/lib/vst3"; lv2_dir="$prefix/lib/lv2"; bin_dir="$prefix/bin"; share_dir="$prefix/share"
else
    vst3_dir="$HOME/.vst3"; lv2_dir="$HOME/.lv2"; bin_dir="$HOME/.local/bin"; share_dir="$HOME/.local/share"
fi
doc_dir="$share_dir/doc/kestrovan-fuzz"
manifest="$doc_dir/install-manifest"

sha256() { sha256sum -- "$1" | cut -d' ' -f1; }

# Reads the manifest into installed_sums (final path -> SHA-256, empty for an
# entry of an older manifest that had none) and installed_dirs.
declare -A installed_sums=()
installed_dirs=()
read_manifest()
{
    local line rest sum
    [ -f "$stage$manifest" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        case "$line" in
            "file "*)
                rest="${line#file }"; sum="${rest%% *}"
                if [[ "$sum" =~ ^[0-9a-f]{64}$ ]]; then installed_sums["${rest#* }"]="$sum"
                else installed_sums["$rest"]=""; fi ;;
            "dir "*) installed_dirs+=("${line#dir }") ;;
        esac
    done < "$stage$manifest"
}

# True when the file at a final path is one this installer put there and
# nobody has changed since.
is_ours_unchanged()
{
    local full="$stage$1"
    [ -n "${installed_sums[$1]+set}" ] && [ -f "$full" ] && [ ! -L "$full" ] || return 1
    [ -z "${installed_sums[$1]}" ] || [ "$(sha256 "$full")" = "${installed_sums[$1]}" ]
}

# Removes what the manifest lists and is unchanged, then the folders it made
# once they are empty; names what it keeps.
remove_installed()
{
    local path kept=()
    for path in "${!installed_sums[@]}"; do
        [ -e "$stage$path" ] || [ -L "$stage$path" ] || continue
        if is_ours_unchanged "$path"; then rm -f -- "$stage$path"; else kept+=("$path"); fi
    done
    rm -f -- "$stage$manifest"
    # Deepest first, each only once it is empty.
    while IFS= read -r path; do
        [ -n "$path" ] && rmdir -- "$stage$path" 2>/dev/null || true
    done < <(printf '%s\n' "${installed_dirs[@]+"${installed_dirs[@]}"}" | sort -r)
    if [ ${#kept[@]} -gt 0 ]; then
        echo "Kept, as they were changed after they were installed:"
        while IFS= read -r path; do printf '  %s%s\n' "$stage" "$path"; done < <(printf '%s\n' "${kept[@]}" | sort)
    fi
}

# --- uninstall ---------------------------------------------------------------

if [ "$uninstall" -eq 1 ]; then
    if [ ! -f "$stage$manifest" ]; then
        echo "Kestrovan Fuzz is not installed here (no $stage$manifest): nothing to remove."
        exit 0
    fi
    read_manifest
    remove_installed
    echo "Kestrovan Fuzz removed."
    exit 0
fi

# --- install -----------------------------------------------------------------

source "$here/scripts/built-artefacts.sh" install

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop_source="$work/kestrovan-fuzz.desktop"
cat > "$desktop_source" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Kestrovan Fuzz
GenericName=Guitar fuzz
Comment=A guitar-style fuzz effect
Exec="$bin_dir/kestrovan-fuzz"
Icon=kestrovan-fuzz
Terminal=false
Categories=AudioVideo;Audio;
StartupWMClass=Kestrovan Fuzz
DESKTOP

# What goes where: source, final path and mode, one file a line.
sources=(); targets=(); modes=()
add_file() { sources+=("$1"); targets+=("$2"); modes+=("$3"); }
add_bundle() # source folder, final folder
{
    local rel mode
    while IFS= read -r -d '' rel; do
        rel="${rel#./}"
        mode=644; [ -x "$1/$rel" ] && mode=755
        add_file "$1/$rel" "$2/$rel" "$mode"
    done < <(cd "$1" && find . -mindepth 1 ! -type d -print0 | sort -z)
}

add_bundle "$vst3" "$vst3_dir/Kestrovan Fuzz.vst3"
add_bundle "$lv2" "$lv2_dir/Kestrovan Fuzz.lv2"
add_file "$app" "$bin_dir/kestrovan-fuzz" 755
for size in 16 22 24 32 48 64 128 256; do
    add_file "$build/icons/hicolor/${size}x${size}/apps/kestrovan-fuzz.png" \
        "$share_dir/icons/hicolor/${size}x${size}/apps/kestrovan-fuzz.png" 644
done
add_file "$here/LICENSE" "$doc_dir/LICENSE" 644
add_file "$here/resources/LICENSE_FONT" "$doc_dir/LICENSE_FONT" 644
add_file "$desktop_source" "$share_dir/applications/kestrovan-fuzz.desktop" 644

# Before anything changes: every file in the way must be one of ours, as installed.
read_manifest
in_the_way=()
for target in "${targets[@]}"; do
    if [ -e "$stage$target" ] || [ -L "$stage$target" ]; then
        is_ours_unchanged "$target" || in_the_way+=("$stage$target")
    fi
done
if [ ${#in_the_way[@]} -gt 0 ]; then
    {
        echo "install.sh: nothing installed: these files are in the way and were not put there by this"
        echo "installer, or were changed after it did:"
        printf '  %s\n' "${in_the_way[@]}"
        echo "Move them away (or remove them) and run it again."
    } >&2
    exit 1
fi

# A second install over the first: the old one goes, so the manifest stays exact.
if [ -f "$stage$manifest" ]; then
    remove_installed
fi

new_sums=()
new_dirs=()

# Makes a folder and its missing parents at 755 whatever the umask, noting
# each one this install made (those inside the staging root, by final path).
make_dir()
{
    local missing=() d="$stage$1" i
    while [ ! -d "$d" ]; do missing+=("$d"); d="$(dirname "$d")"; done
    for (( i = ${#missing[@]} - 1; i >= 0; i-- )); do
        install -d -m 755 -- "${missing[$i]}"
        case "${missing[$i]}" in "$stage"/*) new_dirs+=("${missing[$i]#"$stage"}") ;; esac
    done
}

for i in "${!targets[@]}"; do
    make_dir "$(dirname "${targets[$i]}")"
    install -m "${modes[$i]}" -- "${sources[$i]}" "$stage${targets[$i]}"
    new_sums+=("$(sha256 "$stage${targets[$i]}") ${targets[$i]}")
done

make_dir "$doc_dir"
{
    printf 'file %s\n' "${new_sums[@]}"
    [ ${#new_dirs[@]} -eq 0 ] || printf 'dir %s\n' "${new_dirs[@]}"
} > "$stage$manifest"
chmod 644 "$stage$manifest"

echo "Kestrovan Fuzz installed${stage:+ under $stage}:"
echo "  VST3:       $vst3_dir/Kestrovan Fuzz.vst3"
echo "  LV2:        $lv2_dir/Kestrovan Fuzz.lv2"
echo "  Standalone: $bin_dir/kestrovan-fuzz (and in the applications menu)"
echo "Remove it with: ${stage:+DESTDIR=\"$stage\" }bash scripts/install.sh${prefix:+ --prefix \"$prefix\"} --uninstall"
