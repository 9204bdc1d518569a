/*
 * Checks that the audio callback makes no heap allocation, across several sample rates and block
 * sizes and after preparing the same processor again. Replacement allocation functions report to
 * one shared counter, which moves only while the calling thread has its own flag raised. A helper
 * plays blocks on a separate thread, changes parameters and copies input with the flag down,
 * raises it around processBlock alone and sums the counts. The harness has to be prepared before
 * it is handed to that helper.
 */
#include "tests/unit/PipelineHarness.h"
#include "plugin/FuzzQuality.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// Counts every heap allocation made by a thread while it has counting on:
// global operator new and, underneath it and everything else, malloc and its
// relatives. Replacing malloc does not mix with AddressSanitizer, so a
// sanitised build skips the test.
#if defined(__SANITIZE_ADDRESS__)
 #define KFUZZ_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define KFUZZ_COUNTS_ALLOCATIONS 0
 #endif
#endif

#ifndef KFUZZ_COUNTS_ALLOCATIONS
 // Reached when no branch above set the macro, which includes a compiler that has __has_feature
 // but builds without the sanitizer.
 #define KFUZZ_COUNTS_ALLOCATIONS 1
#endif

namespace
{
    // A constant initial value means malloc can read the flag without running any initialiser
    // first.
    thread_local bool countingThisThread = false;
    std::atomic<int> allocations { 0 };

    [[maybe_unused]] void noteAllocation() noexcept
    {
        // Relaxed order is enough: the thread that raised the flag is also the one that reads the
        // count afterwards.
        if (countingThisThread)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

#if KFUZZ_COUNTS_ALLOCATIONS
extern "C"
{
    // The C library's own entry points, declared here by hand. The replacements forward to them
    // because calling malloc from inside malloc would recurse for ever.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // A null result for zero bytes is a valid answer, so only a null for a real size reports
        // ENOMEM.
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
}

void* operator new (std::size_t size)
{
    // The malloc below counts as well, so one new can add two. The tests therefore ask only
    // whether the count is zero.
    noteAllocation();

    // new must return a non-null pointer even for zero bytes, while malloc (0) may return null and
    // would look like a failure here.
    if (auto* pointer = std::malloc (size > 0 ? size : 1))
        return pointer;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

// Plain free matches the malloc in operator new; the array and sized forms have to pair with it
// too.
void operator delete (void* pointer) noexcept { std::free (pointer); }
void operator delete[] (void* pointer) noexcept { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { std::free (pointer); }
#endif

namespace
{
    struct Session
    {
        double rate;
        int announced;   // samples per block given to prepareToPlay
        int hostBlock;   // what the host then actually sends
        int channels;
    };

    // Runs the blocks on a thread of their own, counting only inside
    // processBlock; the parameter moves in between stand for the host.
    int allocationsWhileProcessing (PipelineHarness& harness, const Session& session, int numBlocks)
    {
        // One long signal for the whole run, made before the thread starts; block n takes the
        // slice that begins at n * hostBlock.
        auto input = makePluckedSignal (session.channels, session.hostBlock * numBlocks, session.rate, 2.0f);
        juce::AudioBuffer<float> block (session.channels, session.hostBlock);
        juce::MidiBuffer midi;
        int counted = 0;

        std::thread audioThread ([&]
        {
            for (int n = 0; n < numBlocks; ++n)
            {
                // The settings repeat at different periods, so their combinations keep changing.
                // Fuzz runs from 0 to 1 in ten steps, while mode holds for eight blocks: 0 for
                // blocks 0 to 7, 1 for 8 to 15, 2 for 16 to 23.
                harness.set (ParameterIds::fuzz, (float) (n % 10) / 9.0f);
                harness.set (ParameterIds::tone, (float) (n % 7) / 6.0f);
                harness.set (ParameterIds::mode, (float) ((n / 8) % 3));
                harness.set (ParameterIds::gate, n % 5 == 0 ? -96.0f : -30.0f);
                harness.set (ParameterIds::gateRelease, 10.0f + (float) (n % 4) * 100.0f);
                harness.set (ParameterIds::volume, (float) (n % 3) * -6.0f);
                harness.set (ParameterIds::mix, n % 6 == 0 ? 0.5f : 1.0f);
                harness.set (ParameterIds::bypass, n % 11 == 10 ? 1.0f : 0.0f);

                // The quality changes now and then: the chain switches
                // between paths it prepared beforehand.
                if (n % 16 == 4)
                    setQuality (harness.processor.parameterState.state,
                                (n / 16) % 2 == 0 ? FuzzQuality::high : FuzzQuality::standard);

                for (int c = 0; c < session.channels; ++c)
                    block.copyFrom (c, 0, input, c, n * session.hostBlock, session.hostBlock);

                // Drops whatever was counted earlier, such as by a prepare call, so that the sum
                // holds processBlock alone.
                allocations = 0;
                countingThisThread = true;
                harness.processor.processBlock (block, midi);
                countingThisThread = false;
                counted += allocations.load();
            }
        });

        // The join also makes the thread's last write to counted visible here.
        audioThread.join();
        return counted;
    }
}

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    if (! KFUZZ_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under AddressSanitizer";

    // The counter itself must see an allocation made on a counting thread.
    countingThisThread = true;
    allocations = 0;
    // Without this check, hooks that never ran would give the same zero as a clean processBlock.
    auto* probe = new std::vector<int> (100);
    countingThisThread = false;
    EXPECT_GT (allocations.load(), 0);
    delete probe;

    const Session sessions[] = {
        { 44100.0, 512, 512, 2 },
        { 48000.0, 128, 1300, 2 },    // longer than announced
        { 96000.0, 32, 4096, 1 },
        { 192000.0, 256, 100, 2 },    // shorter than announced
        { 48000.0, 0, 17, 2 },        // nothing announced: one-sample sub-blocks
        { 88200.0, 64, 64, 1 },
    };

    for (const auto& session : sessions)
    {
        PipelineHarness harness (session.channels);
        harness.prepare (session.rate, session.announced);
        // Forty blocks pass through all three modes and reach the quality changes at blocks 4, 20
        // and 36.
        EXPECT_EQ (allocationsWhileProcessing (harness, session, 40), 0)
            << session.rate << " Hz, announced " << session.announced << ", host block " << session.hostBlock;
    }
}

TEST (Realtime, RePreparingWithOtherSettingsWorksAndOnlyItAllocates)
{
    if (! KFUZZ_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocation counting is off under AddressSanitizer";

    // One harness serves every session, so each prepare meets the state the previous one left.
    PipelineHarness harness;
    const Session first { 44100.0, 256, 256, 2 };
    const Session second { 96000.0, 1024, 3000, 2 };
    const Session third { 48000.0, 16, 16, 2 };

    // The announced size goes 256, 1024, 16, 256: it grows, shrinks and returns to a setting
    // already used.
    for (const auto& session : { first, second, third, first })
    {
        allocations = 0;
        countingThisThread = true;
        harness.prepare (session.rate, session.announced);
        countingThisThread = false;
        EXPECT_EQ (allocationsWhileProcessing (harness, session, 30), 0) << session.rate;

        auto buffer = makePluckedSignal (2, session.hostBlock, session.rate);
        harness.process (buffer);
        EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, session.hostBlock)));
    }
}
