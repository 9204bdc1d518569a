#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/TooltipLook.h"
#include "editor/RudoZedView.h"

#include <functional>
#include <optional>

class RudoZedProcessor;

// The plug-in's window. The view is laid out at a fixed base size and shown
// through a uniform scale, which follows the host's resizes and is kept in the
// state tree as uiScale.
class RudoZedEditor : public juce::AudioProcessorEditor,
                      public juce::Timer,
                      private juce::KeyListener
{
public:
    // The user area of the display the window is on (or opens on), or nothing
    // when there is no display; replaceable so the fit to a small screen can
    // be tested.
    using UserAreaSource = std::function<std::optional<juce::Rectangle<int>>()>;

    explicit RudoZedEditor (RudoZedProcessor&);
    RudoZedEditor (RudoZedProcessor&, UserAreaSource);
    ~RudoZedEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    // Sizes the window for the stored scale and the view's present base size.
    void applyScale();

    RudoZedView& getView() noexcept { return view; }
    float getCurrentScale() const noexcept { return currentScale; }
    bool isSettling() const noexcept { return applyingScale; }

    static constexpr float minimumScale = 0.6f;
    static constexpr float maximumScale = 2.0f;

    // Resizes that arrive this long after the editor sized itself are taken
    // as the host settling, not as the user choosing a new scale.
    static constexpr int settlingMilliseconds = 700;

    // The resize corner's side in view units: small enough to stay clear of
    // the OUT meter's label at every scale.
    static constexpr float resizeCornerUnits = 13.0f;

    // The user area of the display that holds the window, or the one under
    // the mouse while the window is not on the screen yet.
    std::optional<juce::Rectangle<int>> userAreaOfDisplay() const;

    // The largest scale at which the window fits the display, when known.
    std::optional<float> displayFit() const;

    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }
    TooltipLook& getTooltipLook() noexcept { return tooltipLook; }

private:
    void storeScale();
    void listenToTopLevelKeys();

    // Keys that reach the window while the focus is outside the editor's
    // controls (the window itself, the standalone app's Options button):
    // Tab enters them.
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    using juce::AudioProcessorEditor::keyPressed;
    void setSizeForScale (float scale);
    void keepWindowOnDisplay();
    juce::Rectangle<int> resizeCornerBounds() const;

    RudoZedProcessor& audioProcessor;
    UserAreaSource userAreaSource;
    RudoZedView view;
    juce::Component::SafePointer<juce::Component> keySource;
    TooltipLook tooltipLook;
    juce::TooltipWindow tooltipWindow { this };
    float currentScale = 1.0f;
    int lastHeight = 0;
    bool applyingScale = false;
    bool sizingItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RudoZedEditor)
};
