#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/LeftClickButton.h"

#include <functional>

// The maker's logo in the main view; a left click opens the About panel, a
// right click asks its owner for the editor's menu.
class LogoButton : public LeftClickButton<juce::Button>
{
public:
    LogoButton();
    explicit LogoButton (juce::Image logo);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // Called on a right click (the event relative to the logo); empty means nothing happens.
    std::function<void (const juce::MouseEvent&)> onContextMenu;

private:
    juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoButton)
};
