/*
 * Turns the peaks gathered between ticks into a falling bar, a held mark and a clip light. Each
 * call to takePeaks() drains the caller's atomic slots, updates the levels and asks for a repaint;
 * paint() only reads that state, so extra repaints don't speed up the fall. The clip flag stays
 * set until mouseDown() clears it.
 */
#include "controls/LevelMeter.h"

#include <cmath>

#include "controls/Palette.h"
#include "controls/UiFont.h"

namespace
{
    // Stands in for silence, whose logarithm has no finite value; it lies well below the bar's -60
    // dB bottom.
    constexpr float floorDb = -100.0f;
    constexpr float fallDbPerSecond = 24.0f;
    constexpr float holdTimeSeconds = 1.5f;

    // The -12 and -3 dB marks, as proportions of the -60 ... +6 dB bar.
    constexpr float minus12Proportion = 48.0f / 66.0f;
    constexpr float minus3Proportion = 57.0f / 66.0f;

    // Gives a decimal only near the top: -3.2 reads "-3.2", while -23.4 reads "-23". The test at
    // -99 catches the -100 floor without comparing floats for equality.
    juce::String formatPeak (float db)
    {
        if (db <= -99.0f)
            return "-inf";

        if (db <= -10.0f)
            return juce::String (juce::roundToInt (db));

        return juce::String (db, 1);
    }
}

LevelMeter::LevelMeter (const juce::String& labelText)
    : label (labelText)
{
}

// Linear in dB and clamped at both ends: -60 gives 0, 0 gives 60 / 66 = 0.909, and +6 or more
// gives 1.
float LevelMeter::proportionOfDb (float db) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 66.0f);
}

// `peaks` must point to two slots even when `channels` is 1, and holds linear gains, where 1.0 is
// 0 dB.
void LevelMeter::takePeaks (std::atomic<float>* peaks, int channels, float secondsPerTick)
{
    numChannels = juce::jlimit (1, 2, channels);
    const auto fall = fallDbPerSecond * secondsPerTick;

    // Both slots are emptied even in mono, so a stale peak never lingers.
    for (int i = 0; i < 2; ++i)
    {
        // Reading and clearing in one atomic step keeps a peak stored by another thread from being
        // lost in between.
        const auto v = peaks[i].exchange (0.0f);
        const auto db = v <= 0.0f ? floorDb : juce::jmax (20.0f * std::log10 (v), floorDb);

        if (v >= 1.0f)
            clip = true;

        // Rises at once but falls at a fixed rate: with ticks of 0.05 s, -6 dB drops to -7.2 dB
        // unless the new peak is higher.
        levelDb[i] = juce::jmax (levelDb[i] - fall, db);

        holdSeconds[i] += secondsPerTick;

        // An expired hold takes this tick's peak, not the falling bar's level, so in silence it
        // goes straight to -100 dB.
        if (db >= holdDb[i] || holdSeconds[i] > holdTimeSeconds)
        {
            holdDb[i] = db;
            holdSeconds[i] = 0.0f;
        }
    }

    repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    clip = false;
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Name at the bottom.
    g.setColour (accentColour);
    g.setFont (juce::Font (makeUiFont (14.0f)));
    // Each strip takes no more than the height that is left, so a short meter never gets a
    // negative bar height. At 142 high, 16 + 16 + 7 + 3 leave 100 for the bar.
    const auto nameHeight = juce::jmin (h, 16.0f);
    g.drawText (label, juce::Rectangle<float> (0.0f, h - nameHeight, w, nameHeight), juce::Justification::centred, true);
    const auto h1 = h - nameHeight;

    // Held peak value above it.
    const auto shownDb = juce::jmax (holdDb[0], numChannels == 2 ? holdDb[1] : floorDb);
    g.setColour (shownDb > -0.05f ? hotColour : inkColour);
    g.setFont (juce::Font (makeUiFont (13.0f)));
    const auto valueHeight = juce::jmin (h1, 16.0f);
    g.drawText (formatPeak (shownDb), juce::Rectangle<float> (0.0f, h1 - valueHeight, w, valueHeight),
                juce::Justification::centred, true);
    const auto h2 = h1 - valueHeight;

    // Clip light at the top.
    const auto clipHeight = juce::jmin (h2, 7.0f);
    g.setColour (clip ? hotColour : tanColour);
    g.fillRoundedRectangle ((w - 14.0f) / 2.0f, (clipHeight - 5.0f) / 2.0f, 14.0f, 5.0f, 2.5f);

    const auto gap = juce::jmin (h2 - clipHeight, 3.0f);
    const auto barTop = clipHeight + gap;
    const auto barHeight = h2 - clipHeight - gap;
    const auto barBottom = barTop + barHeight;

    const auto n = (float) numChannels;
    // Bars are 5 wide and 2 apart: two channels span 12, so they start at 6 left and 1 right of
    // the centre.
    const auto halfWidth = (5.0f * n + 2.0f * (n - 1.0f)) / 2.0f;
    const auto y12 = barBottom - barHeight * minus12Proportion;
    const auto y3 = barBottom - barHeight * minus3Proportion;

    for (int i = 0; i < numChannels; ++i)
    {
        const auto x = w / 2.0f - halfWidth + 7.0f * (float) i;

        g.setColour (tanColour);
        g.fillRect (x, barTop, 5.0f, barHeight);

        const auto yl = barBottom - barHeight * proportionOfDb (levelDb[i]);

        if (yl < barBottom)
        {
            // y grows downwards, so the larger y is the lower edge. In a bar 100 high at 0 dB,
            // accent fills up to 72.7, warm to 86.4 and hot to 90.9.
            const auto lowTop = juce::jmax (y12, yl);
            g.setColour (accentColour);
            g.fillRect (x, lowTop, 5.0f, juce::jmax (barBottom - lowTop, 0.0f));

            if (y12 > yl)
            {
                const auto warmTop = juce::jmax (y3, yl);
                g.setColour (warmColour);
                g.fillRect (x, juce::jmin (y12, warmTop), 5.0f, juce::jmax (y12 - warmTop, 0.0f));
            }

            if (y3 > yl)
            {
                g.setColour (hotColour);
                g.fillRect (x, juce::jmin (y3, yl), 5.0f, juce::jmax (y3 - yl, 0.0f));
            }
        }

        if (holdDb[i] > -60.0f)
        {
            g.setColour (holdDb[i] > -0.05f ? hotColour : inkColour);
            g.fillRect (x, barBottom - barHeight * proportionOfDb (holdDb[i]) - 1.0f, 5.0f, 2.0f);
        }
    }

    g.setColour (accentColour.withAlpha (0.5f));

    // The 0 dB tick is the heavier one.
    const float ticksDb[] = { 0.0f, -12.0f, -24.0f, -48.0f };

    for (int tick = 0; tick < 4; ++tick)
    {
        const auto y = barBottom - barHeight * proportionOfDb (ticksDb[tick]);
        const auto thickness = tick == 0 ? 1.5f : 1.0f;
        g.fillRect (w / 2.0f - halfWidth - 4.0f, y, 3.0f, thickness);
        g.fillRect (w / 2.0f + halfWidth + 1.0f, y, 3.0f, thickness);
    }
}
