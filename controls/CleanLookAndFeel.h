#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the rotary knobs and the plain on/off toggle; everything else keeps
// V4's defaults.
class CleanLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CleanLookAndFeel() = default;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanLookAndFeel)
};
