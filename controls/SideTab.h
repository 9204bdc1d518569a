#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LeftClickButton.h"

// The narrow tab that opens and closes an EQ panel, its name written upwards.
// The view sets `open` and `eqOn` and then repaints the tab.
class SideTab : public LeftClickButton<juce::Button>
{
public:
    SideTab (const juce::String& buttonText, bool isOnRightSide);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool open = false;
    bool eqOn = true;
    const bool rightSide;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideTab)
};
