/*
 * Toggles on click, which a plain juce::Button does not do by itself, and centres a 28 by 16 pill
 * switch in whatever bounds it has.
 */
#include "controls/EqSwitch.h"

#include "controls/PillSwitch.h"

EqSwitch::EqSwitch (const juce::String& name)
    : LeftClickButton<juce::Button> (name)
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseClickGrabsKeyboardFocus (false);
}

void EqSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    juce::Rectangle<float> area (((float) getWidth() - 28.0f) / 2.0f, ((float) getHeight() - 16.0f) / 2.0f, 28.0f, 16.0f);
    drawPillSwitch (g, area, getToggleState());
}
