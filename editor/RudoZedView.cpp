/*
 * Builds the controls, ties them to the processor's parameters and folds the two EQ panels in and
 * out. Control positions come from fixed view units; opening a panel widens the view and moves
 * what lies right of it. User clicks and restored states both end in updateEqPanels, which sizes
 * and lays out the view before telling the editor through onBaseSizeChanged. Dimming and the
 * gate's extra knobs are recomputed from the present control values, not tracked separately. A
 * timer on the message thread feeds the meters, ends the reset button's undo window and notices
 * restored states.
 */
#include "editor/RudoZedView.h"

#include "controls/Palette.h"
#include "editor/ResetUndo.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

namespace
{
    // Starts from a juce::String because two plain character pointers cannot be joined with +.
    juce::String eqId (const char* prefix, const char* suffix)
    {
        return juce::String (prefix) + suffix;
    }

    // The gate knob's lowest position reads "Off".
    constexpr double gateOffAbove = -95.99;

    // A fixed nominal step, not measured time: the timer is asked for 33 ms, and a late tick still
    // counts as 1/30 s.
    constexpr float meterSecondsPerTick = 1.0f / 30.0f;
}

RudoZedView::RudoZedView (RudoZedProcessor& p)
    : audioProcessor (p),
      modeSwitch (*p.parameterState.getParameter (ParameterIds::mode)),
      inputEqPanel (p.parameterState, ParameterIds::inputEqPrefix, "INPUT EQ", "before the fuzz", &lookAndFeel),
      outputEqPanel (p.parameterState, ParameterIds::outputEqPrefix, "OUTPUT EQ", "after the fuzz", &lookAndFeel)
{
    logo.onClick = [this]
    {
        about.setVisible (true);
        about.toFront (false);
    };
    addAndMakeVisible (logo);

    // Added before the other controls, so it lies behind them until the logo
    // brings it to the front.
    about.getContentArea = [this] { return getMainArea().toFloat(); };
    addChildComponent (about);

    // Knobs come before buttons, because the bypass attachment made in setupButtons can already
    // run updateBypassDimming, which touches the knobs.
    setupKnobs();
    setupButtons();

    // The count is read before the properties, so a restore that lands between the two reads still
    // shows up as a new count on a later tick.
    restoresSeen = p.getRestoreCount();
    inputEqOpen = (bool) p.getEditorProperty (StateProperties::inputEqOpen, false);
    outputEqOpen = (bool) p.getEditorProperty (StateProperties::outputEqOpen, false);

    setupKeyboardFocus();

    updateBypassDimming();
    timerCallback();
    startTimer (meterIntervalMilliseconds);
    // Comes last, as it sets the first size and so lays out the controls made above.
    // onBaseSizeChanged is still empty here, so the editor is not called.
    updateEqPanels();
}

RudoZedView::~RudoZedView()
{
    // No tick may run while the controls are being taken apart. The focus stops hold pointers and
    // references to those controls, so they go next.
    stopTimer();
    keyboardFocus.reset();

    for (auto* knob : { &fuzzKnob, &toneKnob, &volumeKnob, &gateKnob, &mixKnob, &releaseKnob, &floorKnob })
        knob->slider.setLookAndFeel (nullptr);

    autoGainButton.setLookAndFeel (nullptr);
}

void RudoZedView::setupKnobs()
{
    auto& state = audioProcessor.parameterState;
    using namespace ParameterIds;

    setupKnob (fuzzKnob, *this, state, fuzz, "FUZZ", &lookAndFeel, ValueKind::percent, 20.0f);
    fuzzKnob.slider.setTooltip ("Fuzz: how hard the signal drives the fuzz, from a light edge to full saturation. "
                                "Double-click for 30.");
    setupKnob (toneKnob, *this, state, tone, "TONE", &lookAndFeel, ValueKind::percent, 20.0f);
    toneKnob.slider.setTooltip ("Tone: left = darker, right = brighter. Double-click for the middle.");
    setupKnob (volumeKnob, *this, state, volume, "VOLUME", &lookAndFeel, ValueKind::decibel, 20.0f);
    volumeKnob.slider.setTooltip ("Output volume. Double-click for 0 dB.");
    setupKnob (gateKnob, *this, state, gate, "GATE", &lookAndFeel, ValueKind::threshold, 18.0f);
    gateKnob.slider.setTooltip ("Noise gate threshold. Left = Off, right (0 dB) = closed. "
                                "Set it just above the noise the IN meter shows when you are not playing.");
    setupKnob (mixKnob, *this, state, mix, "MIX", &lookAndFeel, ValueKind::percent, 18.0f);
    mixKnob.slider.setTooltip ("Fuzz against the clean signal: left = clean only, right = fuzz only. "
                               "Double-click for full fuzz.");
    setupKnob (releaseKnob, *this, state, gateRelease, "REL", &lookAndFeel, ValueKind::release, 11.0f);
    releaseKnob.slider.setTooltip ("Gate release: how fast it closes after you stop playing.");
    setupKnob (floorKnob, *this, state, gateFloor, "FLOOR", &lookAndFeel, ValueKind::floor, 11.0f);
    floorKnob.slider.setTooltip ("Gate floor: how far the gate turns down when closed. Left = silence.");

    // A slider has a single onValueChange slot, so this handler refreshes the value text as well
    // as showing or hiding REL and FLOOR.
    gateKnob.slider.onValueChange = [this]
    {
        refreshValueText (gateKnob);
        updateGateControls();
    };
    // Setting a handler does not call it, so the value already in the slider is applied by hand.
    updateGateControls();
}

void RudoZedView::setupButtons()
{
    auto& state = audioProcessor.parameterState;
    using namespace ParameterIds;

    autoGainButton.setLookAndFeel (&lookAndFeel);
    autoGainButton.setTooltip ("Keeps the fuzz as loud as the clean signal. Volume and the Output EQ still change the level.");
    addAndMakeVisible (autoGainButton);
    autoGainAttachment = std::make_unique<ButtonAttachment> (state, autogain, autoGainButton);

    addAndMakeVisible (modeSwitch);

    resetButton.setTooltip ("Reset all knobs, switches and EQs to their defaults. Click again within 5 seconds to undo.");
    // The click reads the same clock as the expiry check in timerCallback, so replacing
    // millisecondCounter moves both together.
    resetButton.onClick = [this] { ResetUndo::click (resetButton, audioProcessor, millisecondCounter()); };
    addAndMakeVisible (resetButton);

    bypassButton.setTooltip ("Effect on/off");
    bypassButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (bypassButton);
    // Set before the attachment, whose first update then already dims the controls. JUCE also
    // calls onStateChange on hover and press, so the handler must stay harmless when repeated.
    bypassButton.onStateChange = [this] { updateBypassDimming(); };
    bypassAttachment = std::make_unique<ButtonAttachment> (state, bypass, bypassButton);

    logo.setTooltip ("About Kestrovan Fuzz");
    inputTab.setTooltip ("Show or hide the Input EQ, before the fuzz.");
    outputTab.setTooltip ("Show or hide the Output EQ, after the fuzz.");
    inputTab.onClick = [this] { toggleEqPanel (true); };
    outputTab.onClick = [this] { toggleEqPanel (false); };
    addAndMakeVisible (inputTab);
    addAndMakeVisible (outputTab);

    inputEqSwitch.setTooltip ("Input EQ on/off. Your settings are kept.");
    outputEqSwitch.setTooltip ("Output EQ on/off. Your settings are kept.");

    // In front of the tabs whose columns they share, so their clicks do not reach the tab.
    for (auto* eqSwitch : { &inputEqSwitch, &outputEqSwitch })
    {
        addAndMakeVisible (*eqSwitch);
        eqSwitch->onStateChange = [this] { updateBypassDimming(); };
    }

    inputEqOnAttachment = std::make_unique<ButtonAttachment> (state, eqId (inputEqPrefix, eqOn), inputEqSwitch);
    outputEqOnAttachment = std::make_unique<ButtonAttachment> (state, eqId (outputEqPrefix, eqOn), outputEqSwitch);

    inputMeter.setTooltip ("Input level (peak). Ticks at 0, -12, -24, -48 dB. Click to clear the clip light.");
    outputMeter.setTooltip ("Output level (peak). Ticks at 0, -12, -24, -48 dB. Click to clear the clip light.");
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    // Added hidden; updateEqPanels shows each one according to its open flag.
    addChildComponent (inputEqPanel);
    addChildComponent (outputEqPanel);
}

void RudoZedView::setupKeyboardFocus()
{
    // Clicks on the background, the meters and the panels take no focus.
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    for (auto* c : std::initializer_list<juce::Component*> { &inputMeter, &outputMeter, &inputEqPanel, &outputEqPanel })
        c->setMouseClickGrabsKeyboardFocus (false);

    logo.setWantsKeyboardFocus (false);

    // The logo receives its own mouse events, so its right click is passed on from here, converted
    // to view coordinates. The callback is looked up at click time, so the editor may set it after
    // construction.
    logo.onContextMenu = [this] (const juce::MouseEvent& e)
    {
        if (onContextMenu != nullptr)
            onContextMenu (e.getEventRelativeTo (this));
    };

    // The lambdas capture the knob itself by reference, not this function's parameter slot; the
    // knobs are members of the view or its panels and outlive keyboardFocus.
    const auto knobStop = [] (Knob& knob)
    {
        return FocusStop { &knob.slider, FocusRingShape::circle, [&knob] { editKnobValue (knob); }, &knob.valueBox, false };
    };

    const auto buttonStop = [] (juce::Button& button)
    {
        // triggerClick posts the click to the message loop, so the button's action runs after the
        // key handler has returned.
        return FocusStop { &button, FocusRingShape::box, [&button] { button.triggerClick(); }, nullptr, true };
    };

    // Layout order: the top row, gate and mix, the switches, reset and
    // bypass, then each EQ's switch, tab and (when open) panel.
    std::vector<FocusStop> stops;

    for (auto* knob : { &fuzzKnob, &toneKnob, &volumeKnob, &gateKnob, &releaseKnob, &floorKnob, &mixKnob })
        stops.push_back (knobStop (*knob));

    stops.push_back (buttonStop (autoGainButton));
    stops.push_back (FocusStop { &modeSwitch, FocusRingShape::box, nullptr, nullptr, false });
    stops.push_back (buttonStop (resetButton));
    stops.push_back (buttonStop (bypassButton));
    appendEqStops (stops, inputEqSwitch, inputTab, inputEqPanel);
    appendEqStops (stops, outputEqSwitch, outputTab, outputEqPanel);

    // 31 stops in all: 7 knobs, 4 switches and buttons, and 10 for each EQ (switch, tab and 8
    // knobs).
    keyboardFocus = std::make_unique<KeyboardFocus> (*this, std::move (stops));
}

void RudoZedView::appendEqStops (std::vector<FocusStop>& stops, EqSwitch& eqSwitch, SideTab& tab, EqPanel& panel)
{
    stops.push_back ({ &eqSwitch, FocusRingShape::box, [&eqSwitch] { eqSwitch.triggerClick(); }, nullptr, true });
    stops.push_back ({ &tab, FocusRingShape::box, [&tab] { tab.triggerClick(); }, nullptr, true });

    // Row by row: LOW gain and frequency, MID gain, Q and frequency, HIGH, then the level.
    for (auto index : { 0, 1, 2, -1, 3, 4, 5, 6 })
    {
        // The Q knob has no index of its own in getKnob; -1 marks its place between knobs 2 and 3.
        auto& knob = index < 0 ? panel.getQKnob() : panel.getKnob (index);
        stops.push_back ({ &knob.slider, FocusRingShape::circle, [&knob] { editKnobValue (knob); }, &knob.valueBox, false });
    }
}

// The focus ring is drawn here because anything drawn in paint would lie beneath the controls. It
// is left out while the about panel covers the view.
void RudoZedView::paintOverChildren (juce::Graphics& g)
{
    if (keyboardFocus != nullptr && ! about.isVisible())
        keyboardFocus->paintRing (g);
}

void RudoZedView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onContextMenu != nullptr)
        onContextMenu (e);
}

// JUCE passes keys up from the focused control when it does not use them. Escape closes the about
// panel first, and returning true keeps that key from travelling further up; other keys go to
// keyboardFocus.
bool RudoZedView::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && about.isVisible())
    {
        about.setVisible (false);
        return true;
    }

    return keyboardFocus != nullptr && keyboardFocus->handleUnusedKey (key);
}

// Child controls ask their parent for a traverser, so this one sets their Tab order. JUCE's
// default serves while keyboardFocus does not exist, early in construction and late in
// destruction.
std::unique_ptr<juce::ComponentTraverser> RudoZedView::createKeyboardFocusTraverser()
{
    if (keyboardFocus != nullptr)
        return keyboardFocus->createTraverser();

    return juce::Component::createKeyboardFocusTraverser();
}

juce::Rectangle<int> RudoZedView::getMainArea() const
{
    // 34 with the input panel closed, 34 + 240 = 274 with it open. The output panel lies to the
    // right and does not matter here.
    const auto x0 = tabWidth + (inputEqOpen ? panelWidth : 0);
    return { x0, 0, mainAreaWidth, getHeight() };
}

void RudoZedView::updateEqPanels()
{
    inputTab.open = inputEqOpen;
    outputTab.open = outputEqOpen;
    inputEqPanel.setVisible (inputEqOpen);
    outputEqPanel.setVisible (outputEqOpen);
    inputTab.repaint();
    outputTab.repaint();

    // 548 with both panels closed, 788 with one open and 1028 with both.
    const auto width = closedWidth + (inputEqOpen ? panelWidth : 0) + (outputEqOpen ? panelWidth : 0);
    setSize (width, baseHeight);

    // setSize calls resized only when the size changes. A restore that closes one panel and opens
    // the other keeps the width at 788, yet the main area must move by 240.
    resized();
    repaint();

    if (onBaseSizeChanged != nullptr)
        onBaseSizeChanged();
}

void RudoZedView::toggleEqPanel (bool input)
{
    // A reference, so the flip below changes the member itself.
    auto& open = input ? inputEqOpen : outputEqOpen;
    open = ! open;

    // Kept by the processor, so a window opened later starts with the same panels.
    audioProcessor.setEditorProperty (input ? StateProperties::inputEqOpen : StateProperties::outputEqOpen, open);
    updateEqPanels();
}

void RudoZedView::followRestoredState()
{
    restoresSeen = audioProcessor.getRestoreCount();
    inputEqOpen = (bool) audioProcessor.getEditorProperty (StateProperties::inputEqOpen, false);
    outputEqOpen = (bool) audioProcessor.getEditorProperty (StateProperties::outputEqOpen, false);

    // Must precede updateEqPanels, whose onBaseSizeChanged makes the editor size the window: the
    // restored scale has to be in place by then.
    if (onStateRestored != nullptr)
        onStateRestored();

    updateEqPanels();
}

void RudoZedView::updateBypassDimming()
{
    const auto bypassed = bypassButton.getToggleState();

    for (auto* knob : { &fuzzKnob, &toneKnob, &volumeKnob, &gateKnob, &mixKnob, &releaseKnob, &floorKnob })
        setKnobDimmed (*knob, bypassed);

    applyEqGroupState (bypassed, inputEqPanel, inputTab, inputEqSwitch);
    applyEqGroupState (bypassed, outputEqPanel, outputTab, outputEqSwitch);

    const auto alpha = bypassed ? dimmedAlpha : 1.0f;
    autoGainButton.setAlpha (alpha);
    modeSwitch.setAlpha (alpha);

    // The connector lines are drawn by the view itself and take their strength from the bypass
    // state, so setting alpha on the controls is not enough.
    repaint();
}

// With the EQ off but the effect on, the panel is dimmed and its switch stays at full strength;
// under bypass both are dimmed, whether the EQ is on or off.
void RudoZedView::applyEqGroupState (bool bypassed, EqPanel& panel, SideTab& tab, EqSwitch& eqSwitch)
{
    const auto eqOn = eqSwitch.getToggleState();
    panel.setEqOn (eqOn);
    panel.setDimmed (bypassed || ! eqOn);

    tab.eqOn = eqOn;
    tab.repaint();

    // Being off does not dim the switch itself: it is the way back on.
    eqSwitch.setAlpha (bypassed ? dimmedAlpha : 1.0f);
}

// REL and FLOOR show only while the gate is above its Off position: -95.9 shows them, -95.99 and
// below hides them. The release knob's visibility doubles as the remembered state, so both knobs
// must change together.
void RudoZedView::updateGateControls()
{
    const auto visible = gateKnob.slider.getValue() > gateOffAbove;

    // Leaves early while the gate is dragged within its range, sparing a full repaint for each
    // step.
    if (visible == releaseKnob.slider.isVisible())
        return;

    for (auto* knob : { &releaseKnob, &floorKnob })
    {
        knob->slider.setVisible (visible);
        knob->valueBox.setVisible (visible);
        knob->caption.setVisible (visible);
    }

    repaint();
}

void RudoZedView::resized()
{
    auto area = getLocalBounds();

    const auto placeColumn = [] (juce::Rectangle<int> tab, LevelMeter& meter, EqSwitch& eqSwitch)
    {
        // At the base height of 576 the meter runs from 250 to 566, leaving 10 units below it.
        meter.setBounds (tab.getX(), tab.getY() + 250, tab.getWidth(), juce::jmax (0, tab.getHeight() - 260));
        eqSwitch.setBounds (tab.getX(), 37, tab.getWidth(), 34);
    };

    if (inputEqOpen)
        inputEqPanel.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), panelWidth)));

    // Columns are cut from the outside in: with the panel open it takes 0 to 240 and the tab 240
    // to 274. Cutting the tab first would put it on the outer side of its panel.
    const auto inputColumn = area.removeFromLeft (tabWidth);
    inputTab.setBounds (inputColumn);
    placeColumn (inputColumn, inputMeter, inputEqSwitch);

    if (outputEqOpen)
        outputEqPanel.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), panelWidth)));

    const auto outputColumn = area.removeFromRight (tabWidth);
    outputTab.setBounds (outputColumn);
    placeColumn (outputColumn, outputMeter, outputEqSwitch);

    layoutMainArea();
    about.setBounds (getLocalBounds());
}

void RudoZedView::layoutMainArea()
{
    // Only the panel width is added, because the x values below already count from the view's left
    // edge, tab included. The fuzz slot moves from 28 to 268 when the input panel opens.
    const auto dx = inputEqOpen ? panelWidth : 0;
    const auto at = [dx] (int x, int y, int w, int h) { return juce::Rectangle<int> (x + dx, y, w, h); };

    // The three columns have their centres at 104, 274 and 444, so the middle one sits at the
    // centre of the closed width of 548.
    layoutKnob (fuzzKnob, at (28, 20, 152, 168), 118, 26, 22);
    layoutKnob (toneKnob, at (198, 20, 152, 168), 118, 26, 22);
    layoutKnob (volumeKnob, at (368, 20, 152, 168), 118, 26, 22);
    layoutKnob (gateKnob, at (28, 200, 152, 136), 84, 23, 21);
    layoutKnob (releaseKnob, at (148, 200, 56, 54), 26, 15, 13);
    layoutKnob (floorKnob, at (148, 268, 56, 54), 26, 15, 13);
    layoutKnob (mixKnob, at (198, 200, 152, 136), 84, 23, 21);

    // 126 wide about the same centre as a 116 box at 386: the text and
    // switch need 117 units, and a narrower box cut the first "A".
    autoGainButton.setBounds (at (381, 222, 126, 40));
    logo.setBounds (at (231, 394, 86, 76));
    modeSwitch.setBounds (at (56, 377, 134, 112));
    resetButton.setBounds (at (398, 406, 84, 60));
    bypassButton.setBounds (at (50, 506, 448, 60));
}

void RudoZedView::paint (juce::Graphics& g)
{
    g.fillAll (paperColour);

    // The rule between the knob rows and the switches.
    const auto x0 = (float) getMainArea().getX();
    g.setColour (juce::Colour (0xffe5c3bc));
    // Lies between the knob slots, which end at 336, and the mode switch, which starts at 377.
    g.fillRect (x0 + 20.0f, 352.0f, 440.0f, 1.5f);

    if (releaseKnob.slider.isVisible())
    {
        const auto alpha = bypassButton.getToggleState() ? 0.21f : 0.5f;
        paintConnector (g, releaseKnob, alpha);
        paintConnector (g, floorKnob, alpha);
    }
}

// Trims the line between the two centres by each radius plus the gap. With radii 42 and 13 and
// centres 90 apart, it runs from 45 to 74 along the way. Radii come from the widths, so the
// sliders are taken to be square.
void RudoZedView::paintConnector (juce::Graphics& g, const Knob& target, float alpha) const
{
    const auto gateBounds = gateKnob.slider.getBounds().toFloat();
    const auto targetBounds = target.slider.getBounds().toFloat();
    const auto from = gateBounds.getCentre();
    const auto to = targetBounds.getCentre();
    const auto gateRadius = gateBounds.getWidth() * 0.5f;
    const auto targetRadius = targetBounds.getWidth() * 0.5f;
    const auto distance = from.getDistanceFrom (to);

    // Centres that coincide leave both ends here, which avoids dividing by a zero distance.
    auto start = from;
    auto end = from;

    // Both ends stop 3 units outside the knob circles.
    if (distance > 1.0e-4f)
    {
        start = from + (to - from) * ((gateRadius + 3.0f) / distance);
        end = from + (to - from) * ((distance - (targetRadius + 3.0f)) / distance);
    }

    g.setColour (inkColour.withAlpha (alpha));
    g.drawLine ({ start, end }, 1.0f);
}

void RudoZedView::timerCallback()
{
    inputMeter.takePeaks (audioProcessor.inputPeak.data(), audioProcessor.getTotalNumInputChannels(), meterSecondsPerTick);
    outputMeter.takePeaks (audioProcessor.outputPeak.data(), audioProcessor.getTotalNumOutputChannels(), meterSecondsPerTick);

    // Checked on each tick, so the undo window closes without another click.
    ResetUndo::expireIfDue (resetButton, millisecondCounter());

    // A restore may come on any thread; the view follows it here, on the message thread.
    if (audioProcessor.getRestoreCount() != restoresSeen)
        followRestoredState();
}
