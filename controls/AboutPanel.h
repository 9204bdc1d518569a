#pragma once

#include <functional>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

// The overlay with the product card and its two links; a click anywhere else
// hides it.
class AboutPanel : public juce::Component
{
public:
    AboutPanel();
    explicit AboutPanel (juce::Image logo);

    // Set by the owner before the panel is shown: where, in the panel's own
    // coordinates, the card is centred.
    std::function<juce::Rectangle<float>()> getContentArea;

    // Opens a link; replaceable so that tests start no browser.
    std::function<bool (const juce::URL&)> openLink;

    juce::Rectangle<float> getCardArea() const;
    juce::Rectangle<float> getLinkArea (int index) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    static constexpr const char* title = "KESTROVAN FUZZ";
    static constexpr const char* version = "1.6.2";
    static constexpr const char* credit = "Free to use, made by Kestrovan";
    static constexpr const char* hint = "Click anywhere to close";

private:
    void paintVersionLine (juce::Graphics& g, juce::Rectangle<float> card);

    juce::Image logoImage;
    std::optional<juce::Point<float>> hoverPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
