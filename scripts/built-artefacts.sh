# Sourced by install.sh and package.sh: the paths of what they ship from the
# build folder $build, built first when any of it is missing. $1 names the
# caller in its progress line.
artefacts="$build/KestrovanFuzz_artefacts/Release"
vst3="$artefacts/VST3/Kestrovan Fuzz.vst3"
lv2="$artefacts/LV2/Kestrovan Fuzz.lv2"
app="$artefacts/Standalone/Kestrovan Fuzz"
icon="$build/icons/kestrovan-fuzz.png"

if [ ! -d "$vst3" ] || [ ! -d "$lv2" ] || [ ! -x "$app" ] || [ ! -f "$icon" ]; then
    echo "[$1] nothing built in $build yet: building first"
    juce_dir=$(bash "$here/scripts/bootstrap.sh" | tail -n 1)
    bash "$here/scripts/build.sh" "$build" -DKFUZZ_JUCE_DIR="$juce_dir" -- \
        KestrovanFuzz_VST3 KestrovanFuzz_LV2 KestrovanFuzz_Standalone kfuzz-icon
fi
