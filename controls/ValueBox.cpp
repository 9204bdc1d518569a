/*
 * Turns a centred label into a borderless text field on one click and keeps that field as wide as
 * its text. The constructor sets the resting look, editorShown restyles the temporary editor when
 * editing begins, and fitEditorWidth runs once at opening and again after text changes.
 */
#include "controls/ValueBox.h"

#include "controls/Palette.h"

ValueBox::ValueBox()
{
    // One click edits; losing focus keeps what was typed.
    setEditable (true, false, false);
    setJustificationType (juce::Justification::centred);
    setBorderSize (juce::BorderSize<int> (0, 2, 0, 2));
    setMinimumHorizontalScale (0.8f);
    setMouseCursor (juce::MouseCursor::IBeamCursor);

    setColour (textColourId, inkColour);
    setColour (textWhenEditingColourId, inkColour);
    setColour (backgroundWhenEditingColourId, juce::Colour (0x00000000));
    setColour (outlineWhenEditingColourId, juce::Colour (0x00000000));
}

void ValueBox::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);

    if (textEditor == nullptr)
        return;

    const juce::Colour clear (0x00000000);

    textEditor->setJustification (juce::Justification::centred);
    // Limits the length only. No character set is given, so words such as "off" can be typed as
    // well as digits.
    textEditor->setInputRestrictions (16);
    textEditor->setIndents (2, 0);

    textEditor->setColour (juce::TextEditor::highlightColourId, tanColour);
    textEditor->setColour (juce::TextEditor::highlightedTextColourId, inkColour);
    textEditor->setColour (juce::CaretComponent::caretColourId, inkColour);
    textEditor->setColour (juce::TextEditor::outlineColourId, clear);
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, clear);
    textEditor->setColour (juce::TextEditor::backgroundColourId, clear);
    textEditor->setColour (juce::TextEditor::shadowColourId, clear);

    // The font has to be in place before the first fit, because fitEditorWidth measures the text
    // with the editor's own font.
    textEditor->applyFontToAllText (getFont());

    fitEditorWidth (*this, *textEditor);
    textEditor->onTextChange = [this, textEditor] { fitEditorWidth (*this, *textEditor); };

    // Clears the label's select-all, so typing appends rather than replaces.
    textEditor->moveCaretToEnd();
}

void fitEditorWidth (ValueBox& box, juce::TextEditor& editor)
{
    auto text = editor.getText();

    if (text.isEmpty())
        text = "0";

    auto width = (int) std::ceil (juce::GlyphArrangement::getStringWidth (editor.getFont(), text)) + 8;
    // In a box 60 pixels wide, text measuring 30 gives a width of 38, and the field then starts at
    // x = 11.
    width = width < 16 ? 16 : juce::jmin (width, box.getWidth());

    editor.setBounds ((box.getWidth() - width) / 2, 0, width, box.getHeight());
}
