/*
 * Runs keyboard focus for a fixed list of stops by listening to their keys, to the mouse over the
 * owner and its children, and to focus changes on the whole desktop. A key or focused component is
 * first traced to its stop by stopFor(), then moves the focus, runs the stop's action or is passed
 * on. The ringShown flag links the two input kinds: keys set it, a mouse press clears it, and both
 * activation and painting depend on it. The focused stop itself is not stored but looked up each
 * time.
 */
#include "editor/KeyboardFocus.h"

namespace
{
    bool isNavigationKey (const juce::KeyPress& key)
    {
        const auto code = key.getKeyCode();

        for (const auto navigation : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                                       juce::KeyPress::rightKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey,
                                       juce::KeyPress::homeKey, juce::KeyPress::endKey })
            if (code == navigation)
                return true;

        return false;
    }

    bool isActivationKey (const juce::KeyPress& key)
    {
        // With a modifier held, Return and Space are not activation keys and stay unused.
        return ! key.getModifiers().isAnyModifierKeyDown()
            && (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey));
    }

    bool isTab (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        // Shift is left out of the test because it picks the direction.
        return key.isKeyCode (juce::KeyPress::tabKey) && ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    // Works on the list it was given, so stops shown or hidden later are not noticed. Unlike
    // moveFocus() it does not wrap: past either end there is no neighbour.
    class StopTraverser : public juce::ComponentTraverser
    {
    public:
        explicit StopTraverser (std::vector<juce::Component*> shown) : order (std::move (shown)) {}

        juce::Component* getDefaultComponent (juce::Component*) override
        {
            return order.empty() ? nullptr : order.front();
        }

        juce::Component* getNextComponent (juce::Component* current) override { return neighbour (current, 1); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return neighbour (current, -1); }
        std::vector<juce::Component*> getAllComponents (juce::Component*) override { return order; }

    private:
        juce::Component* neighbour (juce::Component* current, int step) const
        {
            const auto found = std::find (order.begin(), order.end(), current);

            if (found == order.end())
                return nullptr;

            const auto index = (int) std::distance (order.begin(), found) + step;
            return juce::isPositiveAndBelow (index, (int) order.size()) ? order[(size_t) index] : nullptr;
        }

        std::vector<juce::Component*> order;
    };
}

KeyboardFocus::KeyboardFocus (juce::Component& ownerToUse, std::vector<FocusStop> stopsInOrder)
    : owner (ownerToUse), stops (std::move (stopsInOrder))
{
    for (auto& stop : stops)
    {
        stop.component->setWantsKeyboardFocus (true);
        stop.component->addKeyListener (this);

        // A click never leaves the focus on a button, where Return would
        // press it again unseen.
        if (stop.isButton)
            stop.component->setMouseClickGrabsKeyboardFocus (false);
    }

    // True includes nested children, so a press on a control inside the owner also reaches
    // mouseDown().
    owner.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

// Undoes each registration of the constructor, so the owner and the stops' components must still
// exist here.
KeyboardFocus::~KeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    owner.removeMouseListener (this);

    for (auto& stop : stops)
        stop.component->removeKeyListener (this);
}

bool KeyboardFocus::isAvailable (const FocusStop& stop)
{
    return stop.component->isShowing() && stop.component->isEnabled();
}

std::vector<juce::Component*> KeyboardFocus::getShownStops() const
{
    std::vector<juce::Component*> shown;

    for (const auto& stop : stops)
        if (isAvailable (stop))
            shown.push_back (stop.component);

    return shown;
}

// The result points into stops, which keeps its size after construction, so the pointer stays good
// as long as this object lives.
const FocusStop* KeyboardFocus::stopFor (const juce::Component* c) const
{
    if (c == nullptr)
        return nullptr;

    for (const auto& stop : stops)
    {
        if (stop.component == c || stop.component->isParentOf (c))
            return &stop;

        if (stop.companion != nullptr && (stop.companion == c || stop.companion->isParentOf (c)))
            return &stop;
    }

    return nullptr;
}

const FocusStop* KeyboardFocus::getFocusedStop() const
{
    return stopFor (juce::Component::getCurrentlyFocusedComponent());
}

bool KeyboardFocus::moveFocus (bool forward)
{
    // Holds addresses of the entries in stops, the same ones getFocusedStop() returns, so
    // std::find can compare pointers.
    std::vector<const FocusStop*> shown;

    for (const auto& stop : stops)
        if (isAvailable (stop))
            shown.push_back (&stop);

    if (shown.empty())
        return false;

    const auto* current = getFocusedStop();
    const auto found = std::find (shown.begin(), shown.end(), current);
    const auto count = (int) shown.size();
    // Kept when no stop has the focus or the focused one is unavailable.
    int index = forward ? 0 : count - 1;

    // Stepping back adds count - 1 instead of -1, which keeps the remainder from going negative:
    // with 4 stops, back from 0 gives 3 % 4 = 3, and forward from 3 gives 4 % 4 = 0.
    if (found != shown.end())
        index = ((int) std::distance (shown.begin(), found) + (forward ? 1 : count - 1)) % count;

    setRingShown (true);
    shown[(size_t) index]->component->grabKeyboardFocus();
    // setRingShown() repaints only when the flag changes, so a move with the ring already on asks
    // for its own repaint.
    owner.repaint();
    return true;
}

bool KeyboardFocus::handleUnusedKey (const juce::KeyPress& key)
{
    if (isTab (key))
        return moveFocus (! key.getModifiers().isShiftDown());

    return false;
}

bool KeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const auto* stop = stopFor (origin);

    // stopFor() also accepts children and the companion, but keys are handled only for the control
    // itself; a value box keeps its Return.
    if (stop == nullptr || stop->component != origin)
        return false;

    if (isTab (key))
        return moveFocus (! key.getModifiers().isShiftDown());

    // Space activates buttons only; on other stops it falls through and is returned unused.
    if (isActivationKey (key) && (stop->isButton || key.isKeyCode (juce::KeyPress::returnKey)))
    {
        // A button swallows the key even unseen, so JUCE's own Return
        // handling can never press it; it has no focus then anyway, as the
        // mouse took it away. A knob lets an unseen Return go on to the host.
        if (! ringShown)
            return stop->isButton;

        if (stop->activate == nullptr)
            return false;

        stop->activate();
        return true;
    }

    // The control itself handles the step; the ring shows what moved.
    if (isNavigationKey (key))
        setRingShown (true);

    return false;
}

void KeyboardFocus::mouseDown (const juce::MouseEvent&)
{
    setRingShown (false);
}

void KeyboardFocus::mouseUp (const juce::MouseEvent&)
{
    // After the button has had its click: losing the focus while pressed
    // would make it forget the press.
    if (const auto* stop = getFocusedStop(); stop != nullptr && stop->isButton)
        stop->component->giveAwayKeyboardFocus();
}

void KeyboardFocus::globalFocusChanged (juce::Component*)
{
    owner.repaint();
}

void KeyboardFocus::setRingShown (bool shouldBeShown)
{
    if (ringShown != shouldBeShown)
    {
        ringShown = shouldBeShown;
        owner.repaint();
    }
}

void KeyboardFocus::paintRing (juce::Graphics& g) const
{
    if (! ringShown)
        return;

    // With the focus in a companion the ring still surrounds the main control. getLocalArea()
    // converts its bounds to the owner's coordinates, in which g draws.
    if (const auto* stop = getFocusedStop(); stop != nullptr && isAvailable (*stop))
        drawFocusRing (g, owner.getLocalArea (stop->component, stop->component->getLocalBounds()).toFloat(), stop->shape);
}

std::unique_ptr<juce::ComponentTraverser> KeyboardFocus::createTraverser()
{
    // Takes the stops available at this moment; the caller owns the traverser.
    return std::make_unique<StopTraverser> (getShownStops());
}
