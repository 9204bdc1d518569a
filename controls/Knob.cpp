/*
 * Joins a slider, a value box and a caption into one knob bound to a parameter. setupKnob() does
 * the wiring: slider changes reach the box through refreshValueText(), and typed text reaches the
 * slider, and from there the parameter, through applyTypedValue(). The callbacks hold a reference
 * to the Knob, so it must stay at the same address after set-up. layoutKnob() and setKnobDimmed()
 * treat the three parts as one.
 */
#include "controls/Knob.h"

#include "controls/Palette.h"
#include "controls/UiFont.h"

namespace
{
    // What the value box reads, in the words it accepts.
    juce::String valueBoxTip (ValueKind kind)
    {
        const auto examples = [kind]
        {
            switch (kind)
            {
                case ValueKind::percent:   return "45 or 45 %";
                case ValueKind::decibel:   return "-3.5 or -3.5 dB";
                case ValueKind::threshold: return "-40 dB, off or closed";
                case ValueKind::frequency: return "2.5k, 2.5 kHz or 120 Hz";
                case ValueKind::release:   return "250 ms or 0.5 s";
                case ValueKind::floor:     return "-20 dB or off";
            }

            return "a number";
        }();

        return juce::String ("Click to type a value, e.g. ") + examples + ". Enter sets it, Escape keeps the old one.";
    }

    // Where the value arc starts, as a proportion of the travel; absent means
    // the start of the travel.
    void setArcOrigin (juce::Slider& slider, const juce::String& paramId)
    {
        // These IDs get the middle of the travel whatever their range is.
        if (paramId == "tone" || paramId.endsWith ("MidQ"))
        {
            slider.getProperties().set ("arcFrom", 0.5);
            return;
        }

        // A range that crosses zero starts its arc at zero: a linear range of -30 to 10 gives
        // 0.75. Other ranges set no property.
        if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
            slider.getProperties().set ("arcFrom", (double) (float) slider.valueToProportionOfLength (0.0));
    }
}

void setupKnob (Knob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& state,
                const juce::String& paramId, const juce::String& caption,
                juce::LookAndFeel* lookAndFeel, ValueKind kind, float captionHeight)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if (lookAndFeel != &slider.getLookAndFeel())
        slider.setLookAndFeel (lookAndFeel);

    parent.addAndMakeVisible (slider);

    knob.valueBox.setComponentID ("value:" + paramId);
    knob.valueBox.setFont (juce::Font (makeUiFont (captionHeight + 2.0f)));
    knob.valueBox.setTooltip (valueBoxTip (kind));
    parent.addAndMakeVisible (knob.valueBox);

    auto& label = knob.caption;
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, accentColour);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setFont (juce::Font (makeUiFont (captionHeight)));
    label.setInterceptsMouseClicks (false, false);
    parent.addAndMakeVisible (label);

    // Any earlier attachment goes first, so two never drive the slider at once and an unknown ID
    // leaves the knob unbound.
    knob.attachment.reset();

    if (auto* parameter = state.getParameter (paramId))
    {
        knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

        const auto defaultValue = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        // The slider works in real units, so the normalised default is converted; Alt-click resets
        // to it as well as double-click.
        slider.setDoubleClickReturnValue (true, (double) parameter->convertFrom0to1 (defaultValue),
                                          juce::ModifierKeys::altModifier);
    }

    // This reads the slider's range, which the attachment sets, so it has to come after it.
    setArcOrigin (slider, paramId);

    slider.onValueChange = [&knob] { refreshValueText (knob); };
    knob.valueBox.onTextChange = [&knob, kind] { applyTypedValue (knob, kind); };

    // An edit finished in the box (Enter or Escape) hands the focus back to
    // the knob, so the arrow keys go on working; a click elsewhere keeps the
    // focus where it went.
    knob.valueBox.onEditorHide = [&knob]
    {
        if (knob.valueBox.hasKeyboardFocus (true) && knob.slider.isShowing())
            knob.slider.grabKeyboardFocus();
    };

    // The attachment set the slider's value before onValueChange was installed, so the first text
    // is written here.
    refreshValueText (knob);
}

void editKnobValue (Knob& knob)
{
    // A hidden box, such as that of the Q knob in EqPanel, is left closed.
    if (knob.valueBox.isVisible())
        knob.valueBox.showEditor();
}

void refreshValueText (Knob& knob)
{
    // No notification is sent, or the new text would come back through onTextChange as typed
    // input.
    knob.valueBox.setText (knob.slider.getTextFromValue (knob.slider.getValue()), juce::dontSendNotification);
}

void applyTypedValue (Knob& knob, ValueKind kind)
{
    double value = 0.0;

    if (parseValueText (knob.valueBox.getText(), kind, value))
    {
        auto& slider = knob.slider;
        // Input beyond the range is clamped, not refused: 50 typed on a knob with a maximum of 12
        // sets 12.
        value = juce::jlimit (slider.getMinimum(), slider.getMaximum(), value);

        // One begin/end gesture around the change, so the host sees a single edit.
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (value, juce::sendNotificationSync);
    }

    // Runs in both cases: unreadable text gives way to the current value, and accepted text is
    // reformatted even when the value did not change.
    refreshValueText (knob);
}

void layoutKnob (Knob& knob, juce::Rectangle<int> area, int knobSize, int valueHeight, int captionHeight)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // In an area 105 high, sizes 66, 19 and 16 all fit with 4 left over. At a height of 70 the
    // box's strip is only 4 high and the caption gets 0. Slider and box keep their full size,
    // centred on their strips, so they overlap their surroundings instead of shrinking.
    const auto s = juce::jmin (h, knobSize);
    knob.slider.setBounds (x + (w - knobSize) / 2, y + (s - knobSize) / 2, knobSize, knobSize);
    auto remaining = h - s;

    const auto v = juce::jmin (remaining, valueHeight);
    const auto boxWidth = juce::jmin (w, 126);
    knob.valueBox.setBounds (x + (w - boxWidth) / 2, y + s + (v - valueHeight) / 2, boxWidth, valueHeight);
    remaining -= v;

    knob.caption.setBounds (x, y + s + v, w, juce::jmin (remaining, captionHeight));
}

void setKnobDimmed (Knob& knob, bool dimmed)
{
    // Only the opacity changes; the parts stay enabled.
    const auto alpha = dimmed ? dimmedAlpha : 1.0f;
    knob.slider.setAlpha (alpha);
    knob.valueBox.setAlpha (alpha);
    knob.caption.setAlpha (alpha);
}
