#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/AboutPanel.h"
#include "controls/BypassButton.h"
#include "controls/CleanLookAndFeel.h"
#include "controls/EqPanel.h"
#include "controls/EqSwitch.h"
#include "controls/Knob.h"
#include "controls/LevelMeter.h"
#include "controls/LogoButton.h"
#include "controls/ModeSwitch.h"
#include "controls/ResetButton.h"
#include "controls/SideTab.h"
#include "editor/KeyboardFocus.h"

#include <functional>
#include <memory>

class RudoZedProcessor;

// The editor's only child: owns, places and binds every control at a fixed
// base size in view units, and folds the two EQ panels in and out. The
// controls are public so that tests can reach and inspect them.
class RudoZedView : public juce::Component,
                    public juce::Timer
{
public:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    explicit RudoZedView (RudoZedProcessor&);
    ~RudoZedView() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void updateEqPanels();
    void toggleEqPanel (bool input);
    void updateBypassDimming();
    void applyEqGroupState (bool bypassed, EqPanel&, SideTab&, EqSwitch&);
    void updateGateControls();
    juce::Rectangle<int> getMainArea() const;

    static constexpr int baseHeight = 576;
    static constexpr int closedWidth = 548;
    static constexpr int panelWidth = 240;
    static constexpr int tabWidth = 34;
    static constexpr int mainAreaWidth = 480;
    static constexpr int meterIntervalMilliseconds = 33;

    // Called after every change of the base size; the editor re-applies its scale.
    std::function<void()> onBaseSizeChanged;

    // A right click on the background or the logo, with the event relative
    // to the view; the place for the editor's menu. Empty means nothing happens.
    std::function<void (const juce::MouseEvent&)> onContextMenu;

    // Called when the host has restored a state, before the panels follow it;
    // the editor takes the restored scale.
    std::function<void()> onStateRestored;

    // The clock of the reset button's undo window; tests replace it.
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

private:
    RudoZedProcessor& audioProcessor;
    int restoresSeen = 0;

public:
    CleanLookAndFeel lookAndFeel;
    LogoButton logo;
    AboutPanel about;
    Knob fuzzKnob, toneKnob, gateKnob, volumeKnob, mixKnob, releaseKnob, floorKnob;
    LeftClickButton<juce::ToggleButton> autoGainButton { "AUTO GAIN" };
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    ModeSwitch modeSwitch;
    ResetButton resetButton;
    BypassButton bypassButton;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    SideTab inputTab { "INPUT EQ", false };
    SideTab outputTab { "OUTPUT EQ", true };
    EqSwitch inputEqSwitch { "Input EQ on" };
    EqSwitch outputEqSwitch { "Output EQ on" };
    std::unique_ptr<ButtonAttachment> inputEqOnAttachment, outputEqOnAttachment;
    LevelMeter inputMeter { "IN" };
    LevelMeter outputMeter { "OUT" };
    EqPanel inputEqPanel;
    EqPanel outputEqPanel;
    bool inputEqOpen = false;
    bool outputEqOpen = false;

    // Declared last, so it lets go of the controls before they go.
    std::unique_ptr<KeyboardFocus> keyboardFocus;

private:
    void setupKnobs();
    void setupButtons();
    void followRestoredState();
    void layoutMainArea();
    void setupKeyboardFocus();
    void appendEqStops (std::vector<FocusStop>&, EqSwitch&, SideTab&, EqPanel&);
    void paintConnector (juce::Graphics&, const Knob& target, float alpha) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudoZedView)
};
