#include "controls/UiFont.h"

#include <BinaryData.h>

juce::Typeface::Ptr getUiTypeface()
{
    // Thread-safe one-time creation; the typeface lives until the module goes.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::windows_ui_font_ttf,
                                                 (size_t) BinaryData::windows_ui_font_ttfSize);
    return typeface;
}

juce::FontOptions makeUiFont (float height)
{
    if (auto typeface = getUiTypeface())
        return juce::FontOptions (typeface).withHeight (height);

    // An unreadable font falls back to the default sans-serif at the same size.
    return juce::FontOptions().withHeight (height);
}
