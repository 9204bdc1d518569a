#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The rotary slider of a knob, with the mouse and key habits players expect:
// a vertical drag covers the travel in 250 view units (2500 with Shift held,
// for fine settings), only the left button moves it, Ctrl changes nothing,
// and the arrow, Page and Home/End keys step it while it has the focus.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // View units of vertical drag for the whole travel.
    static constexpr float dragUnits = 250.0f;
    static constexpr float fineDragUnits = 2500.0f;

    // Key steps, as proportions of the travel.
    static constexpr double keyStep = 0.01;
    static constexpr double fineKeyStep = 0.001;
    static constexpr double pageStep = 0.1;

private:
    void stepTo (double proportion, int direction);
    void returnToDefault();

    std::optional<juce::Slider::ScopedDragNotification> drag;
    float lastDragY = 0.0f;
    double dragProportion = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};
