#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the editor's tooltips as a small paper card with an ink outline and
// text in the UI font, sized by the editor's present scale so that a tip is
// as large next to the controls at 0.6 as at 2.0.
class TooltipLook : public juce::LookAndFeel_V4
{
public:
    TooltipLook() = default;

    // The editor's scale, set whenever the editor is resized.
    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept { return scale; }

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Text height and widest line, in view units.
    static constexpr float fontHeight = 15.0f;
    static constexpr float maxLineWidth = 300.0f;

private:
    juce::TextLayout layOut (const juce::String& text) const;

    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipLook)
};
