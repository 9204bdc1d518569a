#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LeftClickButton.h"

// The large effect on/off button; toggled means bypassed.
class BypassButton : public LeftClickButton<juce::ToggleButton>
{
public:
    BypassButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
};
