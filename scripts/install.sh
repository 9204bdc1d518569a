#!/usr/bin/env bash
# Installs Kestrovan Fuzz from a build folder, or removes what it installed.
#
#   scripts/install.sh                  for this user: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   scripts/install.sh --prefix DIR     system-wide or staged: DIR/lib/vst3, DIR/lib/lv2, DIR/bin, DIR/share
#   scripts/install.sh --uninstall      removes exactly the files (and the folders it made) it installed
#   scripts/install.sh --build DIR      installs from another build folder (default: build)
#
# Builds first when the build folder has no built plug-in yet. Every installed
# path is written to a manifest beside the installed files, which --uninstall
# reads back; files that were there before stay.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prefix=""
uninstall=0
build="$here/build"

usage() { sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }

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

if [ -n "$prefix" ]; then
    prefix="$(realpath -m -- "$prefix")"
    vst3_dir="$prefix/lib/vst3"; lv2_dir="$prefix/lib/lv2"; bin_dir="$prefix/bin"; share_dir="$prefix/share"
else
    vst3_dir="$HOME/.vst3"; lv2_dir="$HOME/.lv2"; bin_dir="$HOME/.local/bin"; share_dir="$HOME/.local/share"
fi
doc_dir="$share_dir/doc/kestrovan-fuzz"
manifest="$doc_dir/install-manifest"

# --- uninstall ---------------------------------------------------------------

if [ "$uninstall" -eq 1 ]; then
    [ -f "$manifest" ] || { echo "install.sh: nothing installed here (no $manifest)" >&2; exit 1; }
    mapfile -t files < <(grep '^file ' "$manifest" | cut -c6-)
    mapfile -t dirs < <(grep '^dir ' "$manifest" | cut -c5- | sort -r)
    rm -f -- "${files[@]}" "$manifest"
    # The folders this install made, deepest first, each only once it is empty.
    for path in "${dirs[@]}"; do
        rmdir -- "$path" 2>/dev/null || true
    done
    echo "Kestrovan Fuzz removed."
    exit 0
fi

# --- install -----------------------------------------------------------------

source "$here/scripts/built-artefacts.sh" install

if [ -f "$manifest" ]; then
    # A second install over the first: take the old one away so the manifest stays exact.
    bash "${BASH_SOURCE[0]}" ${prefix:+--prefix "$prefix"} --uninstall >/dev/null
fi

new_files=()
new_dirs=()

# Makes a folder and its missing parents, noting each one this install made.
make_dir()
{
    local missing=() d="$1"
    while [ ! -d "$d" ]; do missing+=("$d"); d="$(dirname "$d")"; done
    mkdir -p "$1"
    new_dirs+=("${missing[@]}")
}

copy_file()   # source, destination, mode
{
    make_dir "$(dirname "$2")"
    install -m "$3" "$1" "$2"
    new_files+=("$2")
}

copy_bundle() # source folder, destination folder
{
    local src="$1" dest="$2" rel mode
    make_dir "$dest"
    while IFS= read -r -d '' rel; do
        rel="${rel#./}"
        if [ -d "$src/$rel" ]; then
            make_dir "$dest/$rel"
        else
            mode=644; [ -x "$src/$rel" ] && mode=755
            copy_file "$src/$rel" "$dest/$rel" "$mode"
        fi
    done < <(cd "$src" && find . -mindepth 1 -print0 | sort -z)
}

copy_bundle "$vst3" "$vst3_dir/Kestrovan Fuzz.vst3"
copy_bundle "$lv2" "$lv2_dir/Kestrovan Fuzz.lv2"
copy_file "$app" "$bin_dir/kestrovan-fuzz" 755
copy_file "$icon" "$share_dir/icons/hicolor/256x256/apps/kestrovan-fuzz.png" 644
copy_file "$here/LICENSE" "$doc_dir/LICENSE" 644
copy_file "$here/resources/LICENSE_FONT" "$doc_dir/LICENSE_FONT" 644

desktop="$share_dir/applications/kestrovan-fuzz.desktop"
make_dir "$(dirname "$desktop")"
cat > "$desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Kestrovan Fuzz
GenericName=Guitar fuzz
Comment=A guitar-style fuzz effect
Exec="$bin_dir/kestrovan-fuzz"
Icon=kestrovan-fuzz
Terminal=false
Categories=AudioVideo;Audio;
DESKTOP
new_files+=("$desktop")

make_dir "$doc_dir"
{
    printf 'file %s\n' "${new_files[@]}"
    [ ${#new_dirs[@]} -eq 0 ] || printf 'dir %s\n' "${new_dirs[@]}"
} > "$manifest"

echo "Kestrovan Fuzz installed:"
echo "  VST3:       $vst3_dir/Kestrovan Fuzz.vst3"
echo "  LV2:        $lv2_dir/Kestrovan Fuzz.lv2"
echo "  Standalone: $bin_dir/kestrovan-fuzz (and in the applications menu)"
echo "Remove it with: bash scripts/install.sh${prefix:+ --prefix \"$prefix\"} --uninstall"
