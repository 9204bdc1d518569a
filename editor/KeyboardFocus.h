#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/FocusRing.h"

#include <functional>
#include <vector>

// One place the Tab key stops at: a control, what Return or Space does on
// it, and the other part of it (a knob's value box) whose focus counts as
// the control's.
struct FocusStop
{
    juce::Component* component = nullptr;
    FocusRingShape shape = FocusRingShape::box;
    std::function<void()> activate;
    juce::Component* companion = nullptr;
    bool isButton = false;
};

// The editor's keyboard habits: Tab and Shift+Tab walk the stops in layout
// order, skipping hidden ones; the focused stop wears a ring once the
// keyboard was used, and the mouse takes the ring away again. Return and
// Space act on a focused control only while its ring is shown, and a button
// never keeps the focus once the mouse is used, so a key meant for the host
// never lands on a button the player cannot see is focused.
class KeyboardFocus : private juce::KeyListener,
                      private juce::MouseListener,
                      private juce::FocusChangeListener
{
public:
    // `stops` lists every stop in order, whether shown or not.
    KeyboardFocus (juce::Component& owner, std::vector<FocusStop> stops);
    ~KeyboardFocus() override;

    bool isRingShown() const noexcept { return ringShown; }

    // The stop that holds the focus (itself or through its companion), if any.
    const FocusStop* getFocusedStop() const;

    // Moves to the next or previous shown stop, wrapping around; from no
    // stop it starts at the first or the last. Shows the ring.
    bool moveFocus (bool forward);

    // Keys that reach the owner unused: Tab from a value box being edited,
    // or from a window in which nothing has the focus.
    bool handleUnusedKey (const juce::KeyPress&);

    void paintRing (juce::Graphics&) const;

    // The order as JUCE's own focus traversal sees it.
    std::unique_ptr<juce::ComponentTraverser> createTraverser();

    std::vector<juce::Component*> getShownStops() const;

private:
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component*) override;

    void setRingShown (bool);
    const FocusStop* stopFor (const juce::Component*) const;
    static bool isAvailable (const FocusStop&);

    juce::Component& owner;
    std::vector<FocusStop> stops;
    bool ringShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocus)
};
