#pragma once

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

// A small vertical peak meter with fall, hold and a latched clip light.
class LevelMeter : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit LevelMeter (const juce::String& label);

    // Empties both peak slots and advances the ballistics by one tick.
    void takePeaks (std::atomic<float>* peaks, int numChannels, float secondsPerTick);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    int getNumChannels() const noexcept { return numChannels; }
    float getLevelDb (int channel) const noexcept { return levelDb[channel]; }
    float getHoldDb (int channel) const noexcept { return holdDb[channel]; }
    bool isClipLit() const noexcept { return clip; }

    // Where a level sits, as a proportion of the bar from the bottom.
    static float proportionOfDb (float db) noexcept;

private:
    juce::String label;
    int numChannels = 2;
    float levelDb[2] { -100.0f, -100.0f };
    float holdDb[2] { -100.0f, -100.0f };
    float holdSeconds[2] { 0.0f, 0.0f };
    bool clip = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
