/*
 * Declares a button that keeps on or off as its inherited toggle state and supplies only its
 * set-up and its painting.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LeftClickButton.h"

// The small on/off switch of an EQ.
class EqSwitch : public LeftClickButton<juce::Button>
{
public:
    explicit EqSwitch (const juce::String& name);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqSwitch)
};
