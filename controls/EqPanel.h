#pragma once

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/Knob.h"

// The fold-out panel of one three-band EQ: LOW, MID and HIGH rows with gain,
// frequency and a curve, the Q knob in the MID row and the TRIM level.
class EqPanel : public juce::Component
{
public:
    EqPanel (juce::AudioProcessorValueTreeState& state, const juce::String& idPrefix,
             const juce::String& title, const juce::String& subtitle,
             juce::LookAndFeel* lookAndFeelToUse);
    ~EqPanel() override;

    void setEqOn (bool shouldBeOn);
    void setDimmed (bool shouldBeDimmed);

    bool isEqOn() const noexcept { return eqOn; }
    bool isDimmed() const noexcept { return dimmed; }

    // Knobs in order: low gain, low frequency, mid gain, mid frequency, high
    // gain, high frequency, level.
    Knob& getKnob (int index) { return knobs[(size_t) index]; }
    Knob& getQKnob() noexcept { return qKnob; }

    // The curve drawing of band row 0 (LOW), 1 (MID) or 2 (HIGH).
    juce::Rectangle<int> getBandIconArea (int band) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int numBandKnobs = 7;

private:
    void paintBandCurve (juce::Graphics& g, int band, juce::Rectangle<int> area);

    bool eqOn = true;
    juce::String title;
    juce::String subtitle;
    Knob qKnob;
    bool dimmed = false;
    std::array<Knob, numBandKnobs> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqPanel)
};
