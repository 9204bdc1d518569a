#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The three-way fuzz type selector, one pill switch and name per row. A left
// click picks a row; with the focus, the arrow keys step through the rows
// and Home and End pick the first and the last.
class ModeSwitch : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit ModeSwitch (juce::RangedAudioParameter& modeParameter);

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;

    int getSelectedIndex() const noexcept { return selectedIndex; }

    // The row under a mouse y for a switch of the given height.
    static int rowForY (int y, int height) noexcept;

    static const juce::StringArray rowLabels;

private:
    juce::ParameterAttachment attachment;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSwitch)
};
