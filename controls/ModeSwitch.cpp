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
    // A complete gesture per click; the attachment sends nothing when the
    // parameter already holds this row.
    attachment.setValueAsCompleteGesture ((float) rowForY (e.y, getHeight()));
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
