#pragma once

#include "plugin/FuzzQuality.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The right-click menu of the editor's background and logo: the fuzz's
// quality, Standard or High, with a tick at the current one. The choice is
// written to the state tree's root, where the processor picks it up.
namespace QualityMenu
{
    enum ItemId { standardItem = 1, highItem = 2 };

    juce::PopupMenu make (FuzzQuality current);

    // What a chosen item does to the state; 0 (dismissed) does nothing.
    void apply (int itemId, juce::ValueTree& root);

    // Opens the menu at the mouse, over target.
    void show (juce::Component& target, juce::ValueTree root);
}
