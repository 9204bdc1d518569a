#pragma once

#include "tools/render/OutputFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Opens the hosted plug-in's editor the way a host would, at the given scale
// and with the chosen EQ panels open, lets it settle, and writes what the
// window shows as a PNG. The editor's scale and panels are set through the
// plug-in's saved state, as a restored project would set them.
//
// The window must fit on the X screen (under Xvfb: a screen of at least
// 2100 x 1300 for scale 2 with both panels open).
bool writeEditorScreenshot (juce::AudioPluginInstance& plugin, OutputFile& pngFile, double scale,
                            bool openInputEq, bool openOutputEq, juce::String& errorMessage);
