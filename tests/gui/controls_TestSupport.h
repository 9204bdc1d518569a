/*
 * Gives the control tests a synthetic mouse event, a listener that counts what a parameter
 * reports, a lookup of parameters by id, and a colour check with a small tolerance. Tests pass the
 * event straight to mouseDown, and put a GestureCounter on a parameter just before the actions
 * they measure, since it counts from its construction on.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/Palette.h"
#include "plugin/RudoZedProcessor.h"
#include "tests/gui/support/ComponentSnapshot.h"

namespace ControlsTesting
{
    // A mouse event at a point of `component`, as JUCE would deliver it.
    inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys modifiers = {})
    {
        const auto now = juce::Time::getCurrentTime();
        // Press and current position and time are the same, with one click and no drag, so it
        // reads as a fresh press.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, position, now, 1, false);
    }

    // Counts a parameter's host notifications: gestures begun and ended, and values sent.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Registers itself here and leaves in the destructor, so a counter must be destroyed
        // before its parameter.
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

        juce::AudioProcessorParameter& parameter;
        int begins = 0, ends = 0, values = 0;
    };

    // True when two colours are the same within a step of rounding per channel.
    inline bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
            && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
    }

    inline juce::RangedAudioParameter& parameter (RudoZedProcessor& processor, const juce::String& id)
    {
        auto* found = processor.parameterState.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }
}

// There is no semicolon at the end, so callers can stream more text after it. On failure both
// arguments are evaluated again for the message, so they should have no side effects.
#define EXPECT_COLOUR(actual, expected) \
    EXPECT_TRUE (ControlsTesting::closeTo ((actual), (expected))) \
        << "got " << (actual).toDisplayString (true) << ", expected " << (expected).toDisplayString (true)
