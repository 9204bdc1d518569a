#pragma once

// The string IDs of every host parameter, shared by the layout, the DSP
// handles, the editor attachments and the tests. The version hint beside each
// group is the one its parameters were introduced with.
namespace ParameterIds
{
    // Version hint 1
    inline constexpr const char* fuzz = "fuzz";
    inline constexpr const char* tone = "tone";
    inline constexpr const char* gate = "gate";
    inline constexpr const char* volume = "volume";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* autogain = "autogain";
    inline constexpr const char* mode = "mode";
    inline constexpr const char* bypass = "bypass";

    // Suffixes of the EQ parameters; the IDs are "in" or "out" followed by one.
    inline constexpr const char* lowGain = "LowGain";
    inline constexpr const char* lowFreq = "LowFreq";
    inline constexpr const char* midGain = "MidGain";
    inline constexpr const char* midFreq = "MidFreq";
    inline constexpr const char* highGain = "HighGain";
    inline constexpr const char* highFreq = "HighFreq";
    inline constexpr const char* level = "Level";
    inline constexpr const char* midQ = "MidQ";     // version hint 2
    inline constexpr const char* eqOn = "EqOn";     // version hint 3

    inline constexpr const char* inputEqPrefix = "in";
    inline constexpr const char* outputEqPrefix = "out";

    // Version hint 4
    inline constexpr const char* gateRelease = "gateRelease";
    inline constexpr const char* gateFloor = "gateFloor";

    inline constexpr int numParameters = 28;
}

// Properties of the state tree's root, written by the editor and the view.
namespace StateProperties
{
    inline constexpr const char* treeType = "PARAMS";
    inline constexpr const char* uiScale = "uiScale";
    inline constexpr const char* inputEqOpen = "inputEqOpen";
    inline constexpr const char* outputEqOpen = "outputEqOpen";
    // "high" for the high quality fuzz; absent or anything else is standard.
    inline constexpr const char* quality = "quality";
}
