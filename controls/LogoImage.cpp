/*
 * Finds the PNG compiled into BinaryData in JUCE's cache, decoding on a miss.
 */
#include "controls/LogoImage.h"

#include <BinaryData.h>

juce::Image loadLogoImage()
{
    return juce::ImageCache::getFromMemory (BinaryData::kestrovan_logo_red_png,
                                            BinaryData::kestrovan_logo_red_pngSize);
}
