#include "controls/PlatformIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
   #if JUCE_MAC
    // Our own apple: the fruit with a bite out of its right side, and its leaf.
    constexpr const char* iconPathData =
        "M12 7.2C10.6 6.2 8.9 5.8 7.4 6.3C4.6 7.2 3.2 10.2 3.6 13.4C4 16.9 6 20.6 8.3 21.6"
        "C9.6 22.2 10.7 21.5 12 21.5C13.3 21.5 14.4 22.2 15.7 21.6C17.5 20.8 19 18.6 19.9 16.3"
        "C18.1 15.5 17 13.8 17 11.9C17 10.2 17.9 8.8 19.3 8C18.3 6.7 16.8 6 15.2 6.1C14 6.1 13 6.6 12 7.2Z"
        "M12.2 5.9C12.1 4 13.5 2.2 15.6 1.8C15.8 3.8 14.3 5.7 12.2 5.9Z";
    constexpr const char* platformName = "Mac";
   #elif JUCE_WINDOWS
    // Four panes of a window.
    constexpr const char* iconPathData =
        "M0 0H11.377V11.372H0Z"
        "M12.623 0H24V11.372H12.623Z"
        "M0 12.623H11.377V24H0Z"
        "M12.623 12.623H24V24H12.623Z";
    constexpr const char* platformName = "Windows";
   #else
    // Our own penguin: the silhouette from head to feet, with its belly and
    // two eyes left open (drawn with the even-odd rule).
    constexpr const char* iconPathData =
        "M12 1C15 1 16.8 3.4 16.8 6.6C16.8 8 17.4 9.2 18.4 10.8C19.8 13 20.6 15.6 20.2 18.2"
        "C19.9 20.3 21.4 21.6 21.4 22.8C21.4 23.6 20.4 24 19 24H5C3.6 24 2.6 23.6 2.6 22.8"
        "C2.6 21.6 4.1 20.3 3.8 18.2C3.4 15.6 4.2 13 5.6 10.8C6.6 9.2 7.2 8 7.2 6.6C7.2 3.4 9 1 12 1Z"
        "M12 10.6C9.5 10.6 7.7 13.6 7.7 17C7.7 20.2 9.5 22.4 12 22.4C14.5 22.4 16.3 20.2 16.3 17"
        "C16.3 13.6 14.5 10.6 12 10.6Z"
        "M10.3 4.4C9.8 4.4 9.5 4.9 9.5 5.5C9.5 6.1 9.8 6.6 10.3 6.6C10.8 6.6 11.1 6.1 11.1 5.5C11.1 4.9 10.8 4.4 10.3 4.4Z"
        "M13.7 4.4C13.2 4.4 12.9 4.9 12.9 5.5C12.9 6.1 13.2 6.6 13.7 6.6C14.2 6.6 14.5 6.1 14.5 5.5C14.5 4.9 14.2 4.4 13.7 4.4Z";
    constexpr const char* platformName = "Linux";
   #endif
}

const juce::Path& getPlatformIcon()
{
    static const juce::Path path = []
    {
        auto parsed = juce::Drawable::parseSVGPath (iconPathData);
        parsed.setUsingNonZeroWinding (false);
        return parsed;
    }();

    return path;
}

const char* getPlatformName()
{
    return platformName;
}
