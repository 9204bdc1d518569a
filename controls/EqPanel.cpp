/*
 * Builds, lays out and paints a column of four rows: three band rows with gain and frequency
 * knobs, and a trim row with the level knob. rowsFor() turns the panel size into shared measures,
 * so paint(), resized() and getBandIconArea() place texts, knobs and curves on the same grid. The
 * constructor binds each knob through setupKnob(), with parameter IDs made of the prefix and a
 * suffix. The on state fades the texts while the dimmed state fades the knobs and curves; the two
 * are set separately.
 */
#include "controls/EqPanel.h"

#include <cmath>

#include "controls/Palette.h"
#include "controls/UiFont.h"

namespace
{
    constexpr float captionHeight = 15.0f;

    struct Rows
    {
        int contentWidth, contentHeight, headerHeight, rowsHeight, rowHeight;
    };

    Rows rowsFor (int width, int height)
    {
        Rows r {};
        // Margins take 12 pixels on each side and 8 above and below, and the header up to 52 of
        // the rest. A height of 500 gives 484 of content, 432 for the rows and 108 per row. The
        // division drops up to 3 pixels, which stay empty at the bottom. Very small sizes clamp to
        // 0 instead of going negative.
        r.contentWidth = juce::jmax (width - 24, 0);
        r.contentHeight = juce::jmax (height - 16, 0);
        r.headerHeight = juce::jmin (r.contentHeight, 52);
        r.rowsHeight = r.contentHeight - r.headerHeight;
        r.rowHeight = r.rowsHeight / 4;
        return r;
    }

    const char* const bandSuffixes[] = { "LowGain", "LowFreq", "MidGain", "MidFreq", "HighGain", "HighFreq" };
    const char* const rowNames[] = { "LOW", "MID", "HIGH" };

    // What each band knob does, by knob index (gain, frequency, per band).
    const char* const bandTips[] = { "Low shelf gain.", "Low shelf frequency.", "Mid band gain.",
                                     "Mid band centre frequency.", "High shelf gain.", "High shelf frequency." };

    // "Double-click for ..." with the default as the parameter writes it.
    juce::String doubleClickTip (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        if (auto* parameter = state.getParameter (id))
            return " Double-click for " + parameter->getText (parameter->getDefaultValue(), 0) + ".";

        return {};
    }
}

EqPanel::EqPanel (juce::AudioProcessorValueTreeState& state, const juce::String& idPrefix,
                  const juce::String& titleText, const juce::String& subtitleText,
                  juce::LookAndFeel* lookAndFeelToUse)
    : title (titleText), subtitle (subtitleText)
{
    for (int i = 0; i < 6; ++i)
    {
        // Even indices are gains and odd ones frequencies; the suffix and tip tables follow the
        // same order.
        const auto isGain = (i % 2) == 0;
        setupKnob (knobs[(size_t) i], *this, state, idPrefix + bandSuffixes[i], isGain ? "GAIN" : "FREQ",
                   lookAndFeelToUse, isGain ? ValueKind::decibel : ValueKind::frequency, captionHeight);
        knobs[(size_t) i].slider.setTooltip (bandTips[i] + doubleClickTip (state, idPrefix + bandSuffixes[i]));
    }

    setupKnob (knobs[6], *this, state, idPrefix + "Level", "LEVEL", lookAndFeelToUse, ValueKind::decibel, captionHeight);
    knobs[6].slider.setTooltip ("Level trim after the three bands." + doubleClickTip (state, idPrefix + "Level"));

    // The Q knob's value box stays hidden, so its kind is never read.
    const auto qId = idPrefix + "MidQ";
    // This has to come before the onValueChange assignment below, which replaces the
    // text-refreshing callback that setupKnob() installs; the hidden box needs no refresh.
    setupKnob (qKnob, *this, state, qId, "Q", lookAndFeelToUse, ValueKind::decibel, captionHeight);
    qKnob.slider.setComponentID ("knob:" + qId);
    qKnob.slider.setTooltip ("Mid width: left = narrow, right = wide. Double-click for the middle.");
    qKnob.valueBox.setVisible (false);

    // The middle curve's width follows Q.
    qKnob.slider.onValueChange = [this] { repaint (getBandIconArea (1)); };
}

EqPanel::~EqPanel()
{
    // The look-and-feel is borrowed from the caller, so the sliders let go of it before they are
    // destroyed.
    qKnob.slider.setLookAndFeel (nullptr);

    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
}

void EqPanel::setEqOn (bool shouldBeOn)
{
    eqOn = shouldBeOn;
    repaint();
}

void EqPanel::setDimmed (bool shouldBeDimmed)
{
    dimmed = shouldBeDimmed;
    setKnobDimmed (qKnob, dimmed);

    for (auto& knob : knobs)
        setKnobDimmed (knob, dimmed);

    repaint();
}

juce::Rectangle<int> EqPanel::getBandIconArea (int band) const
{
    const auto r = rowsFor (getWidth(), getHeight());
    // A row starts 8 below the header and rowsHeight / 8 is half a row, so the curve lies just
    // under the row's middle, beneath the name. With a full header and 108-pixel rows, band 1 gets
    // y = 52 + 9 + 108 + 54 = 223.
    return { 12, r.headerHeight + 9 + band * r.rowHeight + r.rowsHeight / 8, 33, 20 };
}

void EqPanel::paint (juce::Graphics& g)
{
    const auto r = rowsFor (getWidth(), getHeight());
    const auto titleHeight = juce::jmin (r.headerHeight, 28);

    g.fillAll (paperColour);

    g.setColour (inkColour.withAlpha (eqOn ? 1.0f : 0.4f));
    g.setFont (juce::Font (makeUiFont (21.0f)));
    g.drawText (title, juce::Rectangle<int> (12, 8, r.contentWidth, titleHeight), juce::Justification::centred, true);

    g.setColour (accentColour.withAlpha (eqOn ? 0.75f : 0.35f));
    g.setFont (juce::Font (makeUiFont (15.0f)));
    g.drawText (subtitle, juce::Rectangle<int> (12, 8 + titleHeight, r.contentWidth, juce::jmin (r.headerHeight - titleHeight, 18)),
                juce::Justification::centred, true);

    const juce::Font nameFont (makeUiFont (17.0f));
    const auto nameColour = accentColour.withAlpha (eqOn ? 1.0f : 0.4f);
    const auto nameWidth = juce::jmin (r.contentWidth, 38);
    auto y = r.headerHeight + 8;

    for (int row = 0; row < 4; ++row)
    {
        const auto h = r.rowHeight;

        g.setColour (tanColour);
        g.fillRect (12, y, r.contentWidth, 1);

        g.setFont (nameFont);

        if (row < 3)
        {
            paintBandCurve (g, row, getBandIconArea (row));
            // paintBandCurve() leaves its own colour set, so the name's colour is chosen after it.
            g.setColour (nameColour);
            g.drawText (rowNames[row], juce::Rectangle<int> (12, y + h / 2 - 23, nameWidth, 20),
                        juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (nameColour);
            g.drawText ("TRIM", juce::Rectangle<int> (12, y, nameWidth, h), juce::Justification::centredLeft, true);
        }

        y += h;
    }
}

void EqPanel::paintBandCurve (juce::Graphics& g, int band, juce::Rectangle<int> area)
{
    // The middle band's Q sets the bell's width; the shelves ignore it.
    const auto q = (float) qKnob.slider.getValue();
    // Half the bell's width at half height, as a fraction of the icon width: 0.125 at Q 0.8, about
    // 0.27 at Q 0.4 and 0.08 at Q 1.6. Q must be above 0, since it divides.
    const auto spread = 0.125f * std::pow (0.8f / q, q < 0.8f ? 1.1f : 0.6f);

    const auto x = (float) area.getX();
    const auto w = (float) area.getWidth();
    // The margins of 1.5 and 2 keep the 1.7-pixel line vertically inside the icon area, the part
    // that is repainted when Q changes.
    const auto baseline = (float) area.getBottom() - 1.5f;
    const auto top = (float) area.getY() + 2.0f;

    juce::Path curve;

    for (int j = 0; j <= 48; ++j)
    {
        const auto t = (float) j / 48.0f;
        // A falling S-curve from nearly 1, through 0.5 at the middle, to nearly 0; the high shelf
        // is its mirror image.
        const auto lowShelf = 1.0f / (std::exp (15.0f * (t - 0.5f)) + 1.0f);

        float v = lowShelf;

        if (band == 1)
            v = 1.0f / (std::pow (std::abs ((t - 0.5f) / spread), 2.6f) + 1.0f);
        else if (band == 2)
            v = 1.0f - lowShelf;

        const juce::Point<float> point (x + w * t, baseline + v * (top - baseline));

        if (j == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (inkColour.withAlpha (dimmed ? dimmedAlpha : 1.0f));
    g.strokePath (curve, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void EqPanel::resized()
{
    const auto r = rowsFor (getWidth(), getHeight());
    const auto compact = r.rowHeight < 111;
    // The two cases meet at a row height of 111, where 111 - 45 = 66 and 111 - 79 = 32. The 45
    // covers the 6-pixel inset, the 19-pixel value box and the 16-pixel caption with 4 to spare,
    // so a 108-pixel row gets a 63-pixel knob.
    const auto knobSize = compact ? r.rowHeight - 45 : 66;
    const auto qOffset = compact ? r.rowHeight - 79 : 32;
    const auto nameWidth = juce::jmin (r.contentWidth, 38);
    const auto knobAreaWidth = r.contentWidth - nameWidth;
    const auto knobX = nameWidth + 12;
    // In a panel 240 wide the gain column spans 50 to 120 and the right-aligned frequency column
    // 158 to 228; the Q knob, 34 wide from x = 122, is centred in the gap between them.
    const auto gainWidth = juce::jmin (knobAreaWidth, 70);
    const auto freqWidth = juce::jmin (knobAreaWidth - gainWidth, 70);
    const auto rightEdge = getWidth() > 24 ? getWidth() - 12 : 12;

    auto y = r.headerHeight + 8;
    auto remaining = r.rowsHeight;

    for (int row = 0; row < 4; ++row)
    {
        const auto h = juce::jmin (remaining, r.rowHeight);
        const auto knobHeight = juce::jmax (h - 6, 0);

        if (row < 3)
        {
            layoutKnob (knobs[(size_t) (2 * row)], { knobX, y + 6, gainWidth, knobHeight }, knobSize, 19, 16);
            layoutKnob (knobs[(size_t) (2 * row + 1)], { rightEdge - freqWidth, y + 6, freqWidth, knobHeight }, knobSize, 19, 16);

            // The small Q knob sits in the gap between the MID gain and frequency.
            if (row == 1)
                layoutKnob (qKnob, { nameWidth + gainWidth - 5 + (knobAreaWidth - gainWidth - freqWidth) / 2,
                                     y + 6 + qOffset / 2, 34, 49 }, 34, 0, 15);
        }
        else
        {
            // The level knob has no partner, so it is centred across both columns.
            layoutKnob (knobs[6], { knobX, y + 6, knobAreaWidth, knobHeight }, knobSize, 19, 16);
        }

        y += h;
        remaining -= h;
    }
}
