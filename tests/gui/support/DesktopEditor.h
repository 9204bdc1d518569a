#pragma once

#include "tests/gui/editor_TestSupport.h"
#include "tests/gui/support/MessagePump.h"
#include "tools/render/XErrorGuard.h"

// The editor in a real window on the X screen, driven by input the way the
// platform delivers it: mouse and key events enter through the window's peer,
// JUCE's MouseInputSource turns them into component events (through the
// view's scale), and key presses go to the focused component.
class DesktopEditor
{
public:
    DesktopEditor (RudoZedProcessor& processor, double scale)
    {
        processor.parameterState.state.setProperty (StateProperties::uiScale, scale, nullptr);
        editor = EditorTesting::openEditor (processor);

        // The real pointer waits far from the window, so the X server sends
        // it no crossing or motion events of its own.
        juce::Desktop::setMousePosition ({ 1919, 1079 });
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        peer = editor->getPeer();

        if (peer != nullptr)
            focused = MessagePump::runUntil ([this] { peer->grabFocus(); return peer->isFocused(); }, 3000);
    }

    ~DesktopEditor()
    {
        juce::ModifierKeys::currentModifiers = {};

        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    bool isReady() const { return peer != nullptr && focused; }

    RudoZedEditor& getEditor() { return *editor; }
    RudoZedView& getView() { return editor->getView(); }

    // A point of a component in window pixels, where the peer reports the mouse.
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) const
    {
        return editor->getLocalPoint (&c, local);
    }

    juce::Point<float> centreOf (juce::Component& c) const
    {
        return inWindow (c, c.getLocalBounds().toFloat().getCentre());
    }

    void move (juce::Point<float> p) { send (p, {}); }

    void click (juce::Point<float> p)
    {
        move (p);
        send (p, juce::ModifierKeys::leftButtonModifier);
        send (p, {});
        settle();
    }

    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 10,
               int button = juce::ModifierKeys::leftButtonModifier)
    {
        press (from, button);
        dragOn (from, to, steps, button);
        release (to);
    }

    // The parts of a drag, for one whose keys change on the way.
    void press (juce::Point<float> p, int button = juce::ModifierKeys::leftButtonModifier)
    {
        move (p);
        send (p, button);
    }

    void dragOn (juce::Point<float> from, juce::Point<float> to, int steps = 10,
                 int button = juce::ModifierKeys::leftButtonModifier)
    {
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * ((float) i / (float) steps), button);
    }

    void release (juce::Point<float> p)
    {
        send (p, {});
        settle();
    }

    void click (juce::Point<float> p, int button)
    {
        press (p, button);
        release (p);
    }

    // Two clicks close enough together to count as a double-click.
    void doubleClick (juce::Point<float> p, int button = juce::ModifierKeys::leftButtonModifier)
    {
        move (p);

        for (int i = 0; i < 2; ++i)
        {
            send (p, button);
            send (p, {});
        }

        settle();
    }

    // Shift, Ctrl or Alt held (or, with none, released) for the mouse events
    // that follow, as the platform reports them.
    void holdKeys (juce::ModifierKeys keys)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withOnlyMouseButtons()
                                                   .withFlags (keys.withoutMouseButtons().getRawFlags());
    }

    bool press (const juce::KeyPress& key)
    {
        const auto used = peer->handleKeyPress (key);
        MessagePump::runFor (5);
        return used;
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            press (juce::KeyPress ((int) c, {}, c));
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        // The platform's peer records the buttons before it dispatches.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, clock);
        clock += 10;
    }

    // Far enough apart in time that two clicks never make a double-click.
    void settle()
    {
        clock += 1000;
        MessagePump::runFor (5);
    }

    const XErrorGuard bareXServer;
    std::unique_ptr<RudoZedEditor> editor;
    juce::ComponentPeer* peer = nullptr;
    bool focused = false;
    juce::int64 clock = juce::Time::currentTimeMillis();
};
