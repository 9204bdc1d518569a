/*
 * Drives the editor's view against a real processor and checks how controls are placed, shown,
 * dimmed and painted as parameters and state properties change. A test creates the processor,
 * opens an editor on it, acts through a click callback, a toggle or a change from the host, and
 * reads the components back. Parameter changes are expected in the controls at once, while the
 * meters move when timerCallback runs, which the tests call themselves. Positions are in unscaled
 * view units: a main area 480 wide between two columns of 34, plus 240 for an open panel. Where a
 * visibility flag can't prove that something is painted, a snapshot's pixels are read.
 */
#include "tests/gui/editor_TestSupport.h"

#include "controls/Palette.h"

using namespace EditorTesting;

namespace
{
    // Components keep their alpha as a byte.
    constexpr float alphaTolerance = 0.5f / 255.0f;

    // The knobs that bypass alone dims. A knob added to the main area has to be listed here too,
    // or its dimming goes unchecked.
    std::vector<Knob*> mainKnobs (RudoZedView& view)
    {
        return { &view.fuzzKnob, &view.toneKnob, &view.volumeKnob, &view.gateKnob,
                 &view.mixKnob, &view.releaseKnob, &view.floorKnob };
    }

    // The Q knob has its own getter and is not counted in numBandKnobs, so it goes in first and
    // the loop adds the rest.
    std::vector<Knob*> panelKnobs (EqPanel& panel)
    {
        std::vector<Knob*> knobs { &panel.getQKnob() };

        for (int i = 0; i < EqPanel::numBandKnobs; ++i)
            knobs.push_back (&panel.getKnob (i));

        return knobs;
    }

    // A knob is three components, each with its own alpha, so one left undimmed would go unnoticed
    // if the slider alone were checked. The caption in the message tells which knob of the list
    // failed.
    void expectKnobAlpha (const std::vector<Knob*>& knobs, float alpha, const char* what)
    {
        for (auto* knob : knobs)
        {
            EXPECT_NEAR (knob->slider.getAlpha(), alpha, alphaTolerance) << what << " " << knob->caption.getText();
            EXPECT_NEAR (knob->valueBox.getAlpha(), alpha, alphaTolerance) << what << " " << knob->caption.getText();
            EXPECT_NEAR (knob->caption.getAlpha(), alpha, alphaTolerance) << what << " " << knob->caption.getText();
        }
    }

    // What the whole view shows under bypass and the two EQ switches.
    void expectDimming (RudoZedView& view, bool bypassed, bool inputEqOn, bool outputEqOn)
    {
        const auto dimmedIf = [] (bool dimmed) { return dimmed ? dimmedAlpha : 1.0f; };

        expectKnobAlpha (mainKnobs (view), dimmedIf (bypassed), "main");
        // Two causes dim a panel's knobs, and either is enough: with bypass released, they stay
        // dimmed while their EQ is off.
        expectKnobAlpha (panelKnobs (view.inputEqPanel), dimmedIf (bypassed || ! inputEqOn), "input EQ");
        expectKnobAlpha (panelKnobs (view.outputEqPanel), dimmedIf (bypassed || ! outputEqOn), "output EQ");

        // These four follow bypass alone. An EQ switch keeps its full alpha while its EQ is off,
        // unlike the knobs it governs. The casts give the braced list a single element type, which
        // the loop needs to deduce it.
        for (juce::Component* c : { (juce::Component*) &view.autoGainButton, (juce::Component*) &view.modeSwitch,
                                    (juce::Component*) &view.inputEqSwitch, (juce::Component*) &view.outputEqSwitch })
            EXPECT_NEAR (c->getAlpha(), dimmedIf (bypassed), alphaTolerance) << c->getName();

        // Never dimmed: the way back out of bypass, and everything that is not a setting.
        for (juce::Component* c : { (juce::Component*) &view.bypassButton, (juce::Component*) &view.resetButton,
                                    (juce::Component*) &view.logo, (juce::Component*) &view.inputTab,
                                    (juce::Component*) &view.outputTab, (juce::Component*) &view.inputMeter,
                                    (juce::Component*) &view.outputMeter, (juce::Component*) &view.inputEqPanel,
                                    (juce::Component*) &view.outputEqPanel })
            EXPECT_NEAR (c->getAlpha(), 1.0f, alphaTolerance) << c->getName();

        // Bypass must not leak into these flags: panels and tabs report the EQ switch itself, so
        // they stay on when a bypassed view has both EQs on.
        EXPECT_EQ (view.inputEqPanel.isEqOn(), inputEqOn);
        EXPECT_EQ (view.outputEqPanel.isEqOn(), outputEqOn);
        EXPECT_EQ (view.inputTab.eqOn, inputEqOn);
        EXPECT_EQ (view.outputTab.eqOn, outputEqOn);
    }

    // One row of the layout table. The table exists before any view does, so a row holds a
    // function that finds its component in a given view instead of a pointer to it.
    struct Placement
    {
        const char* name;
        juce::Component& (*get) (RudoZedView&);
        juce::Rectangle<int> closed;   // input panel closed
    };

    // The middle column is centred in the main area, which spans 34 to 514 and has its centre at
    // 274: tone is at 215 + 59, mix at 232 + 42 and logo at 231 + 43. The lambdas capture nothing,
    // so they convert to plain function pointers, and the written return type makes them return a
    // reference rather than a copy.
    const Placement mainAreaPlacements[] = {
        { "fuzz", [] (RudoZedView& v) -> juce::Component& { return v.fuzzKnob.slider; }, { 45, 20, 118, 118 } },
        { "tone", [] (RudoZedView& v) -> juce::Component& { return v.toneKnob.slider; }, { 215, 20, 118, 118 } },
        { "volume", [] (RudoZedView& v) -> juce::Component& { return v.volumeKnob.slider; }, { 385, 20, 118, 118 } },
        { "volumeValue", [] (RudoZedView& v) -> juce::Component& { return v.volumeKnob.valueBox; }, { 381, 138, 126, 26 } },
        { "volumeCaption", [] (RudoZedView& v) -> juce::Component& { return v.volumeKnob.caption; }, { 368, 164, 152, 22 } },
        { "gate", [] (RudoZedView& v) -> juce::Component& { return v.gateKnob.slider; }, { 62, 200, 84, 84 } },
        { "release", [] (RudoZedView& v) -> juce::Component& { return v.releaseKnob.slider; }, { 163, 200, 26, 26 } },
        { "floor", [] (RudoZedView& v) -> juce::Component& { return v.floorKnob.slider; }, { 163, 268, 26, 26 } },
        { "floorValue", [] (RudoZedView& v) -> juce::Component& { return v.floorKnob.valueBox; }, { 148, 294, 56, 15 } },
        { "mix", [] (RudoZedView& v) -> juce::Component& { return v.mixKnob.slider; }, { 232, 200, 84, 84 } },
        // 5 units wider on each side than 386, 116, so "AUTO GAIN" and its switch fit.
        { "autoGain", [] (RudoZedView& v) -> juce::Component& { return v.autoGainButton; }, { 381, 222, 126, 40 } },
        { "logo", [] (RudoZedView& v) -> juce::Component& { return v.logo; }, { 231, 394, 86, 76 } },
        { "mode", [] (RudoZedView& v) -> juce::Component& { return v.modeSwitch; }, { 56, 377, 134, 112 } },
        { "reset", [] (RudoZedView& v) -> juce::Component& { return v.resetButton; }, { 398, 406, 84, 60 } },
        { "bypass", [] (RudoZedView& v) -> juce::Component& { return v.bypassButton; }, { 50, 506, 448, 60 } },
    };

    // The lightest pixel is the paper; a line drawn there makes some pixel darker.
    bool hasInkNear (const juce::Image& image, juce::Point<float> p)
    {
        // Looks at a block of 3 x 3 pixels, since a slanted line may pass beside the pixel that
        // the truncated coordinates name. The margin of 0.02 keeps small rounding differences in
        // the paper colour from counting as ink.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.getPixelAt ((int) p.x + dx, (int) p.y + dy).getBrightness() < paperColour.getBrightness() - 0.02f)
                    return true;

        return false;
    }

    // Middle of the visible line from the gate knob to the target, in view units. The two knobs
    // must not share a centre, as the result divides by their distance. Hiding a knob leaves its
    // bounds in place, so the point can be asked for while the line is not drawn.
    juce::Point<float> connectorMiddle (RudoZedView& view, Knob& target)
    {
        const auto g = view.gateKnob.slider.getBounds().toFloat();
        const auto t = target.slider.getBounds().toFloat();
        const auto direction = t.getCentre() - g.getCentre();
        const auto distance = g.getCentre().getDistanceFrom (t.getCentre());
        // The line starts 3 units outside the gate's circle and ends 3 units before the target's.
        // For release, the centres (104, 242) and (176, 213) are 77.6 apart, so it runs from 45 to
        // 61.6 and its middle is at 53.3, which is the point (153.4, 222.1), clear of both knobs.
        const auto along = ((g.getWidth() * 0.5f + 3.0f) + (distance - t.getWidth() * 0.5f - 3.0f)) * 0.5f;
        return g.getCentre() + direction * (along / distance);
    }
}

TEST (EditorView, AFreshEditorHasBothPanelsClosed)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 548, 576));
    EXPECT_EQ (editor->getWidth(), 548);
    EXPECT_EQ (editor->getHeight(), 576);
    EXPECT_FALSE (view.inputEqPanel.isVisible());
    EXPECT_FALSE (view.outputEqPanel.isVisible());
    EXPECT_FALSE (view.inputTab.open);
    EXPECT_FALSE (view.outputTab.open);
    EXPECT_FALSE (view.about.isVisible());
    // The main area begins after the input column of 34 and leaves another 34 for the output
    // column: 34 + 480 + 34 = 548.
    EXPECT_EQ (view.getMainArea(), juce::Rectangle<int> (34, 0, 480, 576));

    // The panel flags appear only once a panel is opened or closed.
    EXPECT_FALSE (processor.parameterState.state.hasProperty (StateProperties::inputEqOpen));
    EXPECT_FALSE (processor.parameterState.state.hasProperty (StateProperties::outputEqOpen));
}

TEST (EditorView, MainAreaControlsSitAtTheirPlacesAndMoveWithTheInputPanel)
{
    RudoZedProcessor processor;
    setFromHost (processor, ParameterIds::gate, -40.0f);  // so release and floor are shown
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    for (const auto& p : mainAreaPlacements)
        EXPECT_EQ (p.get (view).getBounds(), p.closed) << p.name;

    // Opening the input panel pushes the whole main area right by the panel's 240 units, so the
    // same table serves with one offset, and the area itself starts at 34 + 240 = 274.
    view.inputTab.onClick();

    for (const auto& p : mainAreaPlacements)
        EXPECT_EQ (p.get (view).getBounds(), p.closed.translated (240, 0)) << p.name;

    EXPECT_EQ (view.getMainArea(), juce::Rectangle<int> (274, 0, 480, 576));
}

TEST (EditorView, SideColumnsFollowTheOpenPanels)
{
    struct Case
    {
        bool inputOpen, outputOpen;
        int width, inputTabX, outputTabX;
    };

    // Both panels add 240 to the width, but the input panel alone moves the tabs: it lies left of
    // them, while the output panel lies to the right of its own tab. The output tab is therefore
    // at 34 + 480 = 514, or at 754 with the input panel open.
    for (const auto c : { Case { false, false, 548, 0, 514 }, Case { true, false, 788, 240, 754 },
                          Case { false, true, 788, 0, 514 }, Case { true, true, 1028, 240, 754 } })
    {
        RudoZedProcessor processor;
        // Set before the editor opens, so the view has to lay itself out from the stored flags
        // with no click.
        processor.parameterState.state.setProperty (StateProperties::inputEqOpen, c.inputOpen, nullptr);
        processor.parameterState.state.setProperty (StateProperties::outputEqOpen, c.outputOpen, nullptr);
        auto editor = openEditor (processor);
        auto& view = editor->getView();
        SCOPED_TRACE (juce::String (c.width) + (c.inputOpen ? " in" : "") + (c.outputOpen ? " out" : ""));

        EXPECT_EQ (view.getWidth(), c.width);
        EXPECT_EQ (view.inputTab.getBounds(), juce::Rectangle<int> (c.inputTabX, 0, 34, 576));
        EXPECT_EQ (view.inputMeter.getBounds(), juce::Rectangle<int> (c.inputTabX, 250, 34, 316));
        EXPECT_EQ (view.inputEqSwitch.getBounds(), juce::Rectangle<int> (c.inputTabX, 37, 34, 34));
        EXPECT_EQ (view.outputTab.getBounds(), juce::Rectangle<int> (c.outputTabX, 0, 34, 576));
        EXPECT_EQ (view.outputMeter.getBounds(), juce::Rectangle<int> (c.outputTabX, 250, 34, 316));
        EXPECT_EQ (view.outputEqSwitch.getBounds(), juce::Rectangle<int> (c.outputTabX, 37, 34, 34));
        EXPECT_EQ (view.inputEqPanel.isVisible(), c.inputOpen);
        EXPECT_EQ (view.outputEqPanel.isVisible(), c.outputOpen);
        EXPECT_EQ (view.inputTab.open, c.inputOpen);
        EXPECT_EQ (view.outputTab.open, c.outputOpen);

        if (c.inputOpen)
        {
            EXPECT_EQ (view.inputEqPanel.getBounds(), juce::Rectangle<int> (0, 0, 240, 576));
        }

        if (c.outputOpen)
        {
            // Directly right of the output tab: 514 + 34 = 548, or 754 + 34 = 788 when the input
            // panel is open as well.
            EXPECT_EQ (view.outputEqPanel.getBounds(), juce::Rectangle<int> (c.outputTabX + 34, 0, 240, 576));
        }

        // The switches and meters lie in front of the tab whose column they share.
        EXPECT_GT (view.getIndexOfChildComponent (&view.inputEqSwitch), view.getIndexOfChildComponent (&view.inputTab));
        EXPECT_GT (view.getIndexOfChildComponent (&view.outputMeter), view.getIndexOfChildComponent (&view.outputTab));
    }
}

TEST (EditorView, TheTabsToggleTheirPanelsAndStoreTheFlags)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();
    int baseSizeChanges = 0;
    // The callback already set is what resizes the window. It is copied before being replaced, and
    // the counting version calls it, or the window widths below would stay at 548.
    const auto applyScale = view.onBaseSizeChanged;
    view.onBaseSizeChanged = [&] { ++baseSizeChanges; applyScale(); };

    view.inputTab.onClick();
    EXPECT_TRUE ((bool) rootProperty (processor, StateProperties::inputEqOpen));
    // The flag has to be stored as a real bool; the cast above would also accept a number or a
    // text.
    EXPECT_TRUE (rootProperty (processor, StateProperties::inputEqOpen).isBool());
    EXPECT_TRUE (view.inputEqPanel.isVisible());
    EXPECT_EQ (editor->getWidth(), 788);

    view.outputTab.onClick();
    EXPECT_TRUE ((bool) rootProperty (processor, StateProperties::outputEqOpen));
    EXPECT_EQ (editor->getWidth(), 1028);

    view.inputTab.onClick();
    EXPECT_FALSE ((bool) rootProperty (processor, StateProperties::inputEqOpen));
    EXPECT_FALSE (view.inputEqPanel.isVisible());
    // With the input panel gone the main area is back at 34, so the output panel moves left from
    // 788 to 548 although it stayed open.
    EXPECT_EQ (view.outputEqPanel.getX(), 548);
    EXPECT_EQ (editor->getWidth(), 788);
    EXPECT_EQ (baseSizeChanges, 3);
}

TEST (EditorView, ReopeningTheEditorRestoresTheOpenPanels)
{
    RudoZedProcessor processor;

    {
        // This editor is destroyed at the end of the scope. The second one shares nothing with it
        // but the processor, so the open panel can only come from the state tree.
        auto editor = openEditor (processor);
        editor->getView().outputTab.onClick();
    }

    auto editor = openEditor (processor);
    EXPECT_FALSE (editor->getView().inputEqPanel.isVisible());
    EXPECT_TRUE (editor->getView().outputEqPanel.isVisible());
    EXPECT_TRUE (editor->getView().outputTab.open);
    EXPECT_EQ (editor->getWidth(), 788);
}

TEST (EditorView, BypassFromTheHostDimsTheSettings)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    // Checked before the change as well, so that a view that starts dimmed can't pass; both EQs
    // are on by default.
    expectDimming (view, false, true, true);

    setFromHost (processor, ParameterIds::bypass, 1.0f);
    EXPECT_TRUE (view.bypassButton.getToggleState());
    expectDimming (view, true, true, true);

    setFromHost (processor, ParameterIds::bypass, 0.0f);
    expectDimming (view, false, true, true);
}

TEST (EditorView, BypassFromTheButtonDimsTheSettingsAndReachesTheParameter)
{
    RudoZedProcessor processor;
    // The output EQ is off from the start, so its knobs have two reasons to be dimmed and
    // releasing bypass removes just one.
    setFromHost (processor, juce::String ("out") + ParameterIds::eqOn, 0.0f);
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    // A synchronous notification runs the button's listeners before the call returns, so the
    // parameter can be read on the next line without a message loop.
    view.bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (realValue (processor, ParameterIds::bypass), 1.0f);
    expectDimming (view, true, true, false);

    // Released, the output EQ stays dimmed because its switch is off.
    view.bypassButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (realValue (processor, ParameterIds::bypass), 0.0f);
    expectDimming (view, false, true, false);
}

TEST (EditorView, AnEqSwitchedOffDimsOnlyItsPanelsKnobs)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    // The host turns the EQ off and the switch turns it on again, so the link is tested in both
    // directions. The output panel must keep its full alpha throughout.
    setFromHost (processor, juce::String ("in") + ParameterIds::eqOn, 0.0f);
    EXPECT_FALSE (view.inputEqSwitch.getToggleState());
    expectDimming (view, false, false, true);

    view.inputEqSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (realValue (processor, juce::String ("in") + ParameterIds::eqOn), 1.0f);
    expectDimming (view, false, true, true);
}

TEST (EditorView, TheGateAtOffHidesReleaseFloorAndTheirLines)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    const auto shown = [&] (Knob& knob)
    {
        return knob.slider.isVisible() && knob.valueBox.isVisible() && knob.caption.isVisible();
    };
    // Not the opposite of shown: a knob with one part visible and another hidden fails both, so a
    // partly hidden knob is caught either way.
    const auto hidden = [&] (Knob& knob)
    {
        return ! knob.slider.isVisible() && ! knob.valueBox.isVisible() && ! knob.caption.isVisible();
    };

    // -96 is the parameter's default and means off. The later step to -95.5 shows that the
    // smallest move above it already counts as a threshold.
    ASSERT_EQ (realValue (processor, ParameterIds::gate), -96.0f);
    EXPECT_TRUE (hidden (view.releaseKnob));
    EXPECT_TRUE (hidden (view.floorKnob));

    // The snapshot is taken of the view, not of the editor, so one pixel is one view unit and the
    // connector's coordinates can be used as they are. The lines are painted rather than being
    // components, which leaves the pixels as the way to test them.
    auto image = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_FALSE (hasInkNear (image, connectorMiddle (view, view.releaseKnob)));
    EXPECT_FALSE (hasInkNear (image, connectorMiddle (view, view.floorKnob)));

    setFromHost (processor, ParameterIds::gate, -95.5f);
    EXPECT_TRUE (shown (view.releaseKnob));
    EXPECT_TRUE (shown (view.floorKnob));
    EXPECT_EQ (view.gateKnob.valueBox.getText(), parameter (processor, ParameterIds::gate).getCurrentValueAsText());

    // The earlier image is a fixed picture, so a new one is needed to see the lines.
    image = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_TRUE (hasInkNear (image, connectorMiddle (view, view.releaseKnob)));
    EXPECT_TRUE (hasInkNear (image, connectorMiddle (view, view.floorKnob)));

    setFromHost (processor, ParameterIds::gate, -96.0f);
    EXPECT_TRUE (hidden (view.releaseKnob));
    EXPECT_TRUE (hidden (view.floorKnob));
}

TEST (EditorView, TheLogoBringsTheAboutPanelInFrontOfEverything)
{
    RudoZedProcessor processor;
    // With the input panel open the main area is off centre, so the content area checked below
    // can't be mistaken for the middle of the view.
    processor.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    // Added early, it starts behind every control.
    EXPECT_LT (view.getIndexOfChildComponent (&view.about), view.getIndexOfChildComponent (&view.fuzzKnob.slider));

    view.logo.onClick();

    EXPECT_TRUE (view.about.isVisible());
    // Child order is drawing order in JUCE, and the last child is the frontmost. The panel has to
    // be raised on the click, as its starting place is behind the controls.
    EXPECT_EQ (view.getIndexOfChildComponent (&view.about), view.getNumChildComponents() - 1);
    EXPECT_EQ (view.about.getBounds(), view.getLocalBounds());
    // A callback that may be unset, so the test stops here rather than call an empty one.
    ASSERT_TRUE (view.about.getContentArea != nullptr);
    EXPECT_EQ (view.about.getContentArea(), juce::Rectangle<float> (274.0f, 0.0f, 480.0f, 576.0f));
    // Lookup by position returns the frontmost component that takes the mouse, so a click on the
    // fuzz knob now lands on the About panel.
    EXPECT_EQ (view.getComponentAt (view.fuzzKnob.slider.getBounds().getCentre()), &view.about);
}

TEST (EditorView, TheTimerFeedsTheMetersFromThePeakSlots)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    // Peaks are linear amplitudes: 0.5 is 20 * log10 (0.5) = -6.02 dB, and 1.0 is 0 dB, which
    // lights the clip light. A channel left at zero reads -100 instead of minus infinity.
    processor.inputPeak[0] = 0.5f;
    processor.outputPeak[1] = 1.0f;
    view.timerCallback();

    // A single tick brings the meter to the full peak, so a rise is not smoothed.
    EXPECT_NEAR (view.inputMeter.getLevelDb (0), -6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (view.inputMeter.getLevelDb (1), -100.0f);
    EXPECT_NEAR (view.outputMeter.getLevelDb (1), 0.0f, 1.0e-4f);
    EXPECT_TRUE (view.outputMeter.isClipLit());
    EXPECT_EQ (view.inputMeter.getNumChannels(), processor.getTotalNumInputChannels());

    // Each published peak is taken once.
    EXPECT_EQ (processor.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (processor.outputPeak[1].load(), 0.0f);
    EXPECT_TRUE (view.isTimerRunning());
    // In milliseconds, so the meters are fed about 30 times a second.
    EXPECT_EQ (view.getTimerInterval(), 33);
}

TEST (EditorView, TooltipsAreSetOnTheControls)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    EXPECT_EQ (view.resetButton.getTooltip(),
               "Reset all knobs, switches and EQs to their defaults. Click again within 5 seconds to undo.");
    EXPECT_EQ (view.bypassButton.getTooltip(), "Effect on/off");
    EXPECT_EQ (view.inputEqSwitch.getTooltip(), "Input EQ on/off. Your settings are kept.");
    EXPECT_EQ (view.outputMeter.getTooltip(),
               "Output level (peak). Ticks at 0, -12, -24, -48 dB. Click to clear the clip light.");
    EXPECT_EQ (view.releaseKnob.slider.getTooltip(), "Gate release: how fast it closes after you stop playing.");
    // Compares just the start, as more text follows it in this tooltip.
    EXPECT_TRUE (view.fuzzKnob.slider.getTooltip().startsWith ("Fuzz: how hard the signal drives the fuzz"));
    EXPECT_EQ (view.autoGainButton.getButtonText(), "AUTO GAIN");
    EXPECT_EQ (view.fuzzKnob.caption.getText(), "FUZZ");
    EXPECT_EQ (view.releaseKnob.caption.getText(), "REL");
}

#include "tests/gui/support/ComponentSnapshot.h"

TEST (EditorView, WritesSnapshotsOfTheWholeEditor)
{
    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    auto image = ComponentSnapshot::writeSnapshots (*editor, "editor-default");
    EXPECT_EQ (image.getWidth(), 548);
    // A bare spot of the main area: x 40 is just right of the input column, which ends at 34, and
    // y 345 is above the mode switch at 377. Paper there shows that the background was painted.
    EXPECT_EQ (ComponentSnapshot::pixelAt (image, 40.0f, 345.0f), paperColour);

    auto& view = editor->getView();
    view.inputTab.onClick();
    view.outputTab.onClick();
    setFromHost (processor, ParameterIds::gate, -50.0f);
    setFromHost (processor, ParameterIds::fuzz, 0.75f);
    setFromHost (processor, juce::String ("in") + ParameterIds::lowGain, 6.0f);
    setFromHost (processor, juce::String ("out") + ParameterIds::eqOn, 0.0f);
    processor.inputPeak[0] = 0.5f;
    processor.outputPeak[0] = 0.9f;
    processor.outputPeak[1] = 0.3f;
    // Moves the peaks into the meters. Without this tick the snapshot would show them empty, since
    // setting the slots changes nothing on screen.
    view.timerCallback();
    image = ComponentSnapshot::writeSnapshots (*editor, "editor-eq-open");
    EXPECT_EQ (image.getWidth(), 1028);

    // The pictures build on each other: this one still has both panels open and the output EQ off,
    // and the next adds the About panel. Neither has its pixels checked.
    setFromHost (processor, ParameterIds::bypass, 1.0f);
    ComponentSnapshot::writeSnapshot (*editor, "editor-bypassed", 1.0f);

    view.logo.onClick();
    ComponentSnapshot::writeSnapshot (*editor, "editor-about", 1.0f);
}

TEST (EditorView, AStateRestoredWhileOpenMovesTheControlsButNotThePanelsOrSize)
{
    RudoZedProcessor source;
    setFromHost (source, ParameterIds::fuzz, 0.9f);
    source.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
    source.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    RudoZedProcessor processor;
    auto editor = openEditor (processor);
    // Restoring moves the knobs at once through their parameters. No tick of the view's timer runs
    // before the checks, so the panels and the window are still as they were opened, although the
    // restored state asks for an open input panel and a scale of 1.5.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_NEAR (editor->getView().fuzzKnob.slider.getValue(), 0.9, 1.0e-6);
    EXPECT_FALSE (editor->getView().inputEqPanel.isVisible());
    EXPECT_EQ (editor->getView().getWidth(), 548);
    EXPECT_EQ (editor->getHeight(), 576);
}

TEST (EditorView, AutoGainIsDrawnWholeAtEveryScale)
{
    // Includes both ends of the allowed range, 0.6 and 2, where rounding and text size have the
    // most and the least effect on a fit of 126 units.
    for (auto scale : { 0.6, 1.0, 1.25, 1.5, 2.0 })
    {
        SCOPED_TRACE (scale);
        RudoZedProcessor processor;
        processor.parameterState.state.setProperty (StateProperties::uiScale, scale, nullptr);
        auto editor = openEditor (processor);
        auto& button = editor->getView().autoGainButton;
        // Taken of the editor at its real pixel size, so the text is drawn at the scale under test
        // rather than enlarged from a picture at scale 1.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        // Carries the button's bounds through the view's transform into editor pixels: at 1.5 its
        // 126 x 40 units cover about 189 x 60.
        const auto area = editor->getLocalArea (&button, button.getLocalBounds());

        // Ink anywhere in a column of the button's rows.
        const auto inkInColumn = [&] (int x)
        {
            // The margin of 0.1 is wider than in hasInkNear, so the faint edge of a smoothed
            // letter doesn't count as ink.
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getBrightness() < paperColour.getBrightness() - 0.1f)
                    return true;

            return false;
        };

        // The text's first ink starts inside the button, with paper before it,
        // and the switch's last ink ends inside too.
        int first = area.getX();

        // Stops at the right edge if the button is blank. The second scan then ends at once with
        // last at the final column, and the check on the right side fails, so an undrawn button
        // can't pass.
        while (first < area.getRight() && ! inkInColumn (first))
            ++first;

        int last = area.getRight() - 1;

        while (last > first && ! inkInColumn (last))
            --last;

        // Asks for two columns of paper on either side: first is at least 2 past the left edge,
        // and last is at most 3 before the right edge, which is itself outside the button.
        EXPECT_GT (first, area.getX() + 1) << "the A touches the left edge";
        EXPECT_LT (last, area.getRight() - 2) << "the switch touches the right edge";
    }
}
