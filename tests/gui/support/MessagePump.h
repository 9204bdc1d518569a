#pragma once

#include <juce_events/juce_events.h>

// The component tests build against the plug-in's own module settings, which
// leave out JUCE's modal loops; this runs the message thread's queue the same
// way runDispatchLoopUntil does, so timers, repaints and window events happen.
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessagePump
{
    inline void runFor (int milliseconds)
    {
        const auto end = juce::Time::currentTimeMillis() + milliseconds;

        while (juce::Time::currentTimeMillis() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Runs the queue until `done` holds or the time is up; returns `done()`.
    template <typename Condition>
    bool runUntil (Condition&& done, int timeoutMilliseconds)
    {
        const auto end = juce::Time::currentTimeMillis() + timeoutMilliseconds;

        while (! done() && juce::Time::currentTimeMillis() < end)
            runFor (5);

        return done();
    }
}
