#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A knob's numeric read-out that turns into a small text field on a click.
class ValueBox : public juce::Label
{
public:
    ValueBox();

    void editorShown (juce::TextEditor* textEditor) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};

// Sizes the text field to its text: at least 16 pixels, at most the box width.
void fitEditorWidth (ValueBox& box, juce::TextEditor& editor);
