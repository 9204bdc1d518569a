#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The maker's logo in the main view; a click opens the About panel.
class LogoButton : public juce::Button
{
public:
    LogoButton();
    explicit LogoButton (juce::Image logo);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoButton)
};
