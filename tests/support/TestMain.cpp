#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with JUCE's message manager in place on the main
// thread, as a host's message thread would have it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    return result;
}
