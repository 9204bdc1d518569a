#include "controls/KnobSlider.h"

namespace
{
    // Only the left button (or a touch) drags or resets; the right button
    // (which opens the editor's menu where there is one) and the middle one
    // change nothing.
    bool isLeftPress (const juce::MouseEvent& e)
    {
        return ! (e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown());
    }

    bool isAltClick (const juce::MouseEvent& e)
    {
        return e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
    }
}

KnobSlider::KnobSlider()
{
    setWantsKeyboardFocus (true);

    // The drag below is the only one; JUCE's speed-dependent mode stays off
    // even for a caller that reaches the base class's drag.
    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    drag.reset();

    if (! isEnabled() || ! isLeftPress (e) || getMaximum() <= getMinimum())
        return;

    if (isAltClick (e))
    {
        returnToDefault();
        return;
    }

    lastDragY = e.position.y;
    dragProportion = valueToProportionOfLength (getValue());
    drag.emplace (*this);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! drag.has_value())
        return;

    // Each move counts from the last one, so pressing or releasing Shift in
    // the middle of a drag changes the rate without a jump.
    const auto units = e.mods.isShiftDown() ? fineDragUnits : dragUnits;
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + (double) ((lastDragY - e.position.y) / units));
    lastDragY = e.position.y;

    setValue (proportionOfLengthToValue (dragProportion), juce::sendNotificationSync);
}

void KnobSlider::mouseUp (const juce::MouseEvent&)
{
    drag.reset();
}

void KnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isLeftPress (e))
        returnToDefault();
}

void KnobSlider::returnToDefault()
{
    if (isDoubleClickReturnEnabled())
    {
        const ScopedDragNotification gesture (*this);
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    }
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with Ctrl, Alt or Cmd belong to the host.
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const auto position = valueToProportionOfLength (getValue());
    const auto small = mods.isShiftDown() ? fineKeyStep : keyStep;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        stepTo (position + small, 1);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepTo (position - small, -1);
    else if (mods.isShiftDown())
        return false;
    else if (code == juce::KeyPress::pageUpKey)
        stepTo (position + pageStep, 1);
    else if (code == juce::KeyPress::pageDownKey)
        stepTo (position - pageStep, -1);
    else if (code == juce::KeyPress::homeKey)
        stepTo (0.0, -1);
    else if (code == juce::KeyPress::endKey)
        stepTo (1.0, 1);
    else
        return false;

    return true;
}

void KnobSlider::stepTo (double proportion, int direction)
{
    const auto current = getValue();
    const auto range = getNormalisableRange();
    auto target = range.snapToLegalValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)));

    // A step finer than the parameter's own interval still moves it by one interval.
    if (juce::approximatelyEqual (target, current) && range.interval > 0.0)
        target = range.snapToLegalValue (current + direction * range.interval);

    if (juce::approximatelyEqual (target, current))
        return;

    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}
