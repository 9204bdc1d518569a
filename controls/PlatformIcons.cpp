#include "controls/PlatformIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Our own apple: the fruit with a bite out of its right side, and its leaf.
    constexpr const char* macPathData =
        "M12 7.2C10.6 6.2 8.9 5.8 7.4 6.3C4.6 7.2 3.2 10.2 3.6 13.4C4 16.9 6 20.6 8.3 21.6"
        "C9.6 22.2 10.7 21.5 12 21.5C13.3 21.5 14.4 22.2 15.7 21.6C17.5 20.8 19 18.6 19.9 16.3"
        "C18.1 15.5 17 13.8 17 11.9C17 10.2 17.9 8.8 19.3 8C18.3 6.7 16.8 6 15.2 6.1C14 6.1 13 6.6 12 7.2Z"
        "M12.2 5.9C12.1 4 13.5 2.2 15.6 1.8C15.8 3.8 14.3 5.7 12.2 5.9Z";

    // Four panes of a window.
    constexpr const char* windowsPathData =
        "M0 0H11.377V11.372H0Z"
        "M12.623 0H24V11.372H12.623Z"
        "M0 12.623H11.377V24H0Z"
        "M12.623 12.623H24V24H12.623Z";
}

const juce::Path& getMacIcon()
{
    static const juce::Path path = juce::Drawable::parseSVGPath (macPathData);
    return path;
}

const juce::Path& getWindowsIcon()
{
    static const juce::Path path = juce::Drawable::parseSVGPath (windowsPathData);
    return path;
}
