/*
 * Checks that the typeface and the logo are shared: repeated calls must give the same pointer, not
 * just an equal object. The font test draws two editors first, so that their text has been laid
 * out before the pointers are compared, and the logo test reads chosen pixels for transparency and
 * colour.
 */
#include "controls/EqPanel.h"
#include "controls/LogoImage.h"
#include "controls/UiFont.h"
#include "tests/gui/controls_TestSupport.h"

TEST (UiFont, OneTypefaceServesEveryCallAndEveryEditor)
{
    const auto typeface = getUiTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Fira Sans Condensed");
    EXPECT_EQ (typeface->getStyle(), "SemiBold");

    // Two plug-in instances in one process, each with its editor open and drawn.
    RudoZedProcessor first, second;
    // Declared after the processors, so both editors are destroyed before the processors they were
    // created from.
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ComponentSnapshot::snapshotComponent (*a, 1.0f);
    ComponentSnapshot::snapshotComponent (*b, 1.0f);

    EXPECT_EQ (getUiTypeface(), typeface);
    EXPECT_EQ (juce::Font (makeUiFont (17.0f)).getTypefacePtr(), typeface);

    EqPanel panelA (first.parameterState, "in", "INPUT EQ", "before the fuzz", nullptr);
    EqPanel panelB (second.parameterState, "out", "OUTPUT EQ", "after the fuzz", nullptr);
    EXPECT_EQ (panelA.getKnob (0).caption.getFont().getTypefacePtr(), typeface);
    EXPECT_EQ (panelB.getKnob (0).caption.getFont().getTypefacePtr(), typeface);
}

TEST (UiFont, HeightPassesThroughUnroundedWithNoPointHeightOrStyle)
{
    for (auto height : { 13.7f, 18.0f, 0.5f, 29.25f })
    {
        const auto options = makeUiFont (height);
        EXPECT_EQ (options.getHeight(), height);
        // -1 is how FontOptions marks a point height that was never set.
        EXPECT_EQ (options.getPointHeight(), -1.0f);
        EXPECT_EQ (juce::Font (options).getHeight(), height);
        // The SemiBold weight comes from the typeface itself, so the font's own bold style stays
        // off.
        EXPECT_FALSE (juce::Font (options).isBold());
        EXPECT_FALSE (juce::Font (options).isItalic());
    }
}

TEST (Logo, DecodesOnceToTheArtworksSizeAndKeepsItsTransparency)
{
    const auto logo = loadLogoImage();
    ASSERT_FALSE (logo.isNull());
    EXPECT_EQ (logo.getWidth(), 457);
    EXPECT_EQ (logo.getHeight(), 512);
    EXPECT_TRUE (logo.hasAlphaChannel());

    // The cache hands every holder the same pixels.
    EXPECT_EQ (loadLogoImage().getPixelData(), logo.getPixelData());

    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (456, 511).getAlpha(), 0);

    // The ring's left side: one flat, opaque red.
    const auto ring = logo.getPixelAt (228 - 154, 262);
    // 228 is the middle column of 0 ... 456, so the pixel read is at x = 74. Its channels are
    // compared exactly, without the tolerance of EXPECT_COLOUR.
    EXPECT_EQ (ring.getAlpha(), 255);
    EXPECT_EQ (ring.getRed(), 252);
    EXPECT_EQ (ring.getGreen(), 14);
    EXPECT_EQ (ring.getBlue(), 14);

    // Drawn on the editor's paper only the red shapes show.
    juce::Image onPaper (juce::Image::ARGB, 457, 512, true);
    {
        // The Graphics object has to go out of scope before the pixels are read, so that pending
        // drawing has reached the image.
        juce::Graphics g (onPaper);
        g.fillAll (paperColour);
        g.drawImageAt (logo, 0, 0);
    }
    EXPECT_COLOUR (onPaper.getPixelAt (0, 0), paperColour);
    EXPECT_COLOUR (onPaper.getPixelAt (148, 302), paperColour);   // inside the ring, beside the bolt
}
