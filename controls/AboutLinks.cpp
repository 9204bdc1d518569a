/*
 * Turns a link index into its address and button text, and opens addresses in the default browser.
 */
#include "controls/AboutLinks.h"

namespace AboutLinks
{
    juce::String getAddress (int index)
    {
        // Index 0 is the site; every other index gives the donation address.
        return index == 0 ? webSite : donation;
    }

    juce::String getButtonText (int index)
    {
        const juce::URL url (getAddress (index));

        if (index == 0)
            return url.getDomain();

        return "Donate: " + getAddress (index).fromFirstOccurrenceOf ("://", false, false);
    }

    bool openInBrowser (const juce::URL& url)
    {
        if (! url.toString (false).startsWithIgnoreCase ("https://"))
            return false;

        return url.launchInDefaultBrowser();
    }
}
