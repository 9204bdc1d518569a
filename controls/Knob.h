#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/KnobSlider.h"
#include "controls/ValueBox.h"
#include "controls/ValueKind.h"

// A rotary slider with its value box and caption. The attachment is declared
// last so that it goes before the slider it refers to.
struct Knob
{
    KnobSlider slider;
    ValueBox valueBox;
    juce::Label caption;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

// Configures the knob, adds its parts to `parent` and binds it to `paramId`
// (left unbound when the state has no such parameter).
void setupKnob (Knob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& state,
                const juce::String& paramId, const juce::String& caption,
                juce::LookAndFeel* lookAndFeel, ValueKind kind, float captionHeight);

// Shows the slider's current value as the parameter formats it.
void refreshValueText (Knob& knob);

// Commits the value box's text to the slider as one host gesture.
void applyTypedValue (Knob& knob, ValueKind kind);

// Opens the value box for typing, as Return on a focused knob does.
void editKnobValue (Knob& knob);

// Places knob, value box and caption top to bottom in `area`.
void layoutKnob (Knob& knob, juce::Rectangle<int> area, int knobSize, int valueHeight, int captionHeight);

void setKnobDimmed (Knob& knob, bool dimmed);
