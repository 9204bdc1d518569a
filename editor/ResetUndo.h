#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ResetButton;

// The RESET button's action: the first click returns every parameter but the
// effect on/off switch to its default, and a second click within the undo
// window puts back the values from before. The state lives in the button; the
// time is passed in so the window can be tested without waiting.
namespace ResetUndo
{
    inline constexpr juce::uint32 undoWindowMilliseconds = 5000;

    // Resets or undoes, depending on whether an undo is armed, and repaints the button.
    void click (ResetButton&, juce::AudioProcessor&, juce::uint32 nowMilliseconds);

    // Ends an armed undo once the window has passed; true when it did.
    bool expireIfDue (ResetButton&, juce::uint32 nowMilliseconds);
}
