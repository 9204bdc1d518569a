#include "tests/module/ModuleFixture.h"

#include <pluginterfaces/gui/iplugview.h>

#include <unistd.h>

// JUCE's VST3 hosting lends a plug-in a run loop (Steinberg::Linux::IRunLoop)
// that forwards file-descriptor events to the plug-in's handlers. When the
// last plug-in goes away inside one round of the event loop, the callbacks
// already queued for that round must not reach the freed run loop.
namespace
{
    struct CountingHandler final : public Steinberg::Linux::IEventHandler
    {
        void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override
        {
            ++calls;
            char byte;
            [[maybe_unused]] const auto n = ::read (fd, &byte, 1);
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        int calls = 0;
    };

    struct Pipe
    {
        Pipe() { EXPECT_EQ (::pipe (fds), 0); }
        ~Pipe() { ::close (fds[0]); ::close (fds[1]); }
        void signal() const { EXPECT_EQ (::write (fds[1], "x", 1), 1); }
        int readEnd() const { return fds[0]; }
        int fds[2] = { -1, -1 };
    };

    void runEventLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

TEST (Vst3RunLoop, HandlerQueuedBehindTheLastUnloadIsNotCalled)
{
    auto plugin = ModuleFixture::load();
    ASSERT_NE (plugin.loaded.instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);

    // The editor is the plug-in's IPlugFrame, which hands out the host's run loop.
    auto* frame = dynamic_cast<Steinberg::IPlugFrame*> (editor.get());
    ASSERT_NE (frame, nullptr);
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    ASSERT_EQ (frame->queryInterface (Steinberg::Linux::IRunLoop::iid, (void**) &runLoop), Steinberg::kResultOk);
    runLoop->release();   // the window owns it; the reference count does not keep it alive

    // The event loop calls ready descriptors in ascending order, so the unload
    // on the lower one runs first and the handler's callback is already queued.
    Pipe unloadTrigger, handlerPipe;
    ASSERT_LT (unloadTrigger.readEnd(), handlerPipe.readEnd());

    CountingHandler handler;
    ASSERT_EQ (runLoop->registerEventHandler (&handler, handlerPipe.readEnd()), Steinberg::kResultTrue);

    // The run loop forwards events at all.
    handlerPipe.signal();
    runEventLoopFor (50);
    ASSERT_EQ (handler.calls, 1);

    bool unloaded = false;
    juce::LinuxEventLoop::registerFdCallback (unloadTrigger.readEnd(), [&] (int fd)
    {
        char byte;
        [[maybe_unused]] const auto n = ::read (fd, &byte, 1);
        juce::LinuxEventLoop::unregisterFdCallback (fd);

        // The last VST3 plug-in and its window go: the shared run loop is freed.
        editor.reset();
        plugin.loaded.instance.reset();
        plugin.loaded.formats.reset();
        unloaded = true;
    });

    unloadTrigger.signal();
    handlerPipe.signal();
    runEventLoopFor (100);

    EXPECT_TRUE (unloaded);
    EXPECT_EQ (handler.calls, 1);
}
