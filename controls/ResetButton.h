#pragma once

#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LeftClickButton.h"

// The round reset button. Its undo state is kept here and run by the view's
// reset logic; the drawing reads only `undoArmed`.
class ResetButton : public LeftClickButton<juce::Button>
{
public:
    ResetButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool undoArmed = false;
    juce::uint32 undoArmedAt = 0;
    std::vector<float> undoSnapshot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResetButton)
};
