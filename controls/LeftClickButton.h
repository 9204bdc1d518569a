#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button that only the left mouse button presses. JUCE's buttons answer
// any button; here the right one is kept for the editor's menu, so a right
// click never resets, bypasses or switches anything by surprise.
template <typename ButtonType>
class LeftClickButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (isLeftPress (e))
            ButtonType::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (isLeftPress (e))
            ButtonType::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (isLeftPress (e))
            ButtonType::mouseUp (e);
    }

    static bool isLeftPress (const juce::MouseEvent& e)
    {
        return ! (e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown());
    }
};
