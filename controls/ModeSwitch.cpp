#include "controls/ModeSwitch.h"

#include "controls/Palette.h"
#include "controls/PillSwitch.h"
#include "controls/UiFont.h"

const juce::StringArray ModeSwitch::rowLabels { "GERMANIUM", "SILICON", "TUBE" };

ModeSwitch::ModeSwitch (juce::RangedAudioParameter& modeParameter)
    : attachment (modeParameter,
                  [this] (float value)
                  {
                      selectedIndex = juce::roundToInt (value);
                      repaint();
                  },
                  nullptr)
{
    selectedIndex = 0;
    attachment.sendInitialUpdate();

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Fuzz type: Germanium (woolly, vintage), Silicon (tight, aggressive), Tube (warm, dynamic)");
}

int ModeSwitch::rowForY (int y, int height) noexcept
{
    // Whole-pixel rows, so the bottom pixel of a height not divisible by 3
    // lands past the last row and is clamped back to it. A switch under 3
    // pixels high has no rows to divide by and takes the first.
    const auto rowHeight = height / 3;

    if (rowHeight <= 0)
        return 0;

    return juce::jlimit (0, 2, y / rowHeight);
}

void ModeSwitch::mouseDown (const juce::MouseEvent& e)
{
    // The right button opens the editor's menu where there is one; it never picks a type.
    if (e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isMiddleButtonDown())
        return;

    // A complete gesture per click; the attachment sends nothing when the
    // parameter already holds this row.
    attachment.setValueAsCompleteGesture ((float) rowForY (e.y, getHeight()));
}

bool ModeSwitch::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    auto row = selectedIndex;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
        --row;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
        ++row;
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::pageUpKey)
        row = 0;
    else if (code == juce::KeyPress::endKey || code == juce::KeyPress::pageDownKey)
        row = rowLabels.size() - 1;
    else
        return false;

    // The rows read top to bottom, so Down moves towards TUBE; no wrap-around.
    attachment.setValueAsCompleteGesture ((float) juce::jlimit (0, rowLabels.size() - 1, row));
    return true;
}

void ModeSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto r = (float) getHeight() / 3.0f;
    const auto switchColumn = juce::jmin (w, 40.0f);
    const auto gap = juce::jmin (w - switchColumn, 9.0f);

    g.setFont (juce::Font (makeUiFont (18.0f)));

    for (int i = 0; i < 3; ++i)
    {
        const auto rowTop = (float) i * r;

        juce::Rectangle<float> pill ((switchColumn - 40.0f) / 2.0f, (r - 22.0f) / 2.0f + rowTop, 40.0f, 22.0f);
        drawPillSwitch (g, pill, i == selectedIndex);

        g.setColour (accentColour);
        g.drawText (rowLabels[i], juce::Rectangle<float> (switchColumn + gap, rowTop, w - switchColumn - gap, r),
                    juce::Justification::centredLeft, true);
    }
}
