#pragma once

#include <juce_core/juce_core.h>

// The About panel's two addresses, kept here so they change in one place.
namespace AboutLinks
{
    inline constexpr const char* webSite = "https://kestrovan.example/";
    inline constexpr const char* donation = "https://kestrovan.example/donate";

    // The text of link 0 (the site's host name) and of link 1 ("Donate: "
    // and the address without its scheme).
    juce::String getButtonText (int index);
    juce::String getAddress (int index);

    // Opens a secure web address in the default browser; anything that is not
    // https is refused.
    bool openInBrowser (const juce::URL& url);
}
