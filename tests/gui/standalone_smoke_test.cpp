/*
 * Starts the standalone app on an X display and acts as its user, with Xlib calls made directly
 * from the test process. SetUp connects to the server, prepares a private home and launches the
 * app; waitForWindow() then yields the window id that the picture, click, drag, key and close
 * helpers take. Input is sent as synthetic events, and results are read back from window sizes,
 * exit codes and the settings file. Saved processor state goes in and out through that file, so it
 * is written before the launch and read after the app has exited.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <dlfcn.h>
#include <signal.h>

// Xlib's types only: the functions are looked up at run time, the way JUCE
// itself reaches the X server, so the tests need no X11 library at link time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
    const char* const windowTitle = "Kestrovan Fuzz";

    // The few Xlib calls the smoke test needs to find, picture and close the app's window.
    struct XLibrary
    {
        // Without the library the constructor stops here and the pointers stay null, so isUsable()
        // has to be checked before the first call.
        XLibrary()
        {
            handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            load (openDisplay, "XOpenDisplay");
            load (closeDisplay, "XCloseDisplay");
            load (defaultRoot, "XDefaultRootWindow");
            load (queryTree, "XQueryTree");
            load (getAttributes, "XGetWindowAttributes");
            load (internAtom, "XInternAtom");
            load (getProperty, "XGetWindowProperty");
            load (sendEvent, "XSendEvent");
            load (flush, "XFlush");
            load (free, "XFree");
            load (getImage, "XGetImage");
            load (destroyImage, "XDestroyImage");
            load (setErrorHandler, "XSetErrorHandler");
            load (keysymToKeycode, "XKeysymToKeycode");
        }

        // Unloading makes the function pointers invalid. TearDown closes the display before this
        // object is destroyed, so the connection does not outlive the code behind it.
        ~XLibrary()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        // Function is deduced from the member passed in, and the cast accepts whatever type that
        // is. Each member's declaration must therefore match the Xlib prototype exactly. One
        // missing symbol turns allFound false for good.
        template <typename Function>
        void load (Function& f, const char* name)
        {
            f = reinterpret_cast<Function> (dlsym (handle, name));
            allFound = allFound && f != nullptr;
        }

        // allFound starts out true, so the handle is tested as well; otherwise a failed dlopen
        // would look like a complete library.
        bool isUsable() const { return handle != nullptr && allFound; }

        void* handle = nullptr;
        bool allFound = true;
        Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Window (*defaultRoot) (Display*) = nullptr;
        Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
        Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
        Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
        int (*getProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                            unsigned long*, unsigned long*, unsigned char**) = nullptr;
        Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
        int (*flush) (Display*) = nullptr;
        int (*free) (void*) = nullptr;
        XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
        int (*destroyImage) (XImage*) = nullptr;
        XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
        KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
    };

    // A window that vanishes while we look at it is not an error here.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    // Each test gets its own connection, home and app process. Derived fixtures override
    // prepareHome() to change what the app finds at start.
    class StandaloneApp : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
           #if ! JucePlugin_Build_Standalone
            GTEST_SKIP() << "this build was configured without the standalone app";
           #endif

            // These checks come in the order of need: openDisplay below is a null pointer unless
            // the library has loaded.
            ASSERT_TRUE (appFile.existsAsFile()) << "build the standalone first: " << appFile.getFullPathName();
            ASSERT_TRUE (x.isUsable()) << "libX11 not found";
            ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
                << "run under a display, e.g. xvfb-run -a";

            // A null name makes Xlib take the display from DISPLAY, the same one the app inherits.
            display = x.openDisplay (nullptr);
            ASSERT_NE (display, nullptr);
            // Xlib's default handler ends the process on an error such as a bad window id. With
            // this one the failed call just returns its failure value, which the helpers test for.
            // The handler applies to the whole process.
            x.setErrorHandler (ignoreXErrors);

            // JUCE only looks these up if they exist, and on a bare X server with
            // no window manager nobody has made them yet.
            wmProtocols = x.internAtom (display, "WM_PROTOCOLS", False);
            wmDeleteWindow = x.internAtom (display, "WM_DELETE_WINDOW", False);

            // A home of its own, so the app's settings file lands nowhere that matters.
            home.createDirectory();
            // Called after the directory exists and before the launch, the one moment when
            // settings can be placed for the app to read.
            prepareHome();
            // With stream flags of 0 no output is collected, so there is no pipe that somebody
            // must keep reading while the app runs.
            ASSERT_TRUE (app.start (juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                        appFile.getFullPathName() },
                                    0));
        }

        // Settings the app finds in its home when it starts.
        virtual void prepareHome() {}

        // googletest runs this even when SetUp was skipped or failed half-way, hence the checks
        // for a running app and an open display. The home goes last, when the app can no longer
        // write to it.
        void TearDown() override
        {
            if (app.isRunning())
                app.kill();

            if (display != nullptr)
                x.closeDisplay (display);

            home.deleteRecursively();
        }

        // Polls until the app's top-level window is mapped, or the time runs out.
        Window waitForWindow (int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            // An app that has already exited ends the wait at once, so a failed start does not
            // cost the full timeout. The caller gets 0 in both cases, which is never a valid
            // window id.
            while (juce::Time::getMillisecondCounter() < end && app.isRunning())
            {
                if (auto w = findViewableWindow())
                    return w;

                juce::Thread::sleep (50);
            }

            return 0;
        }

        // Looks only at direct children of the root window, so the app's window must sit there, as
        // it does on a server without a window manager. Returns the first match, or 0.
        Window findViewableWindow()
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (x.queryTree (display, x.defaultRoot (display), &root, &parent, &children, &count) == 0)
                return 0;

            Window found = 0;

            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes {};

                // A window can disappear between the tree query and these calls; its name then
                // reads as empty or its attributes fail, and the loop moves on. IsViewable means
                // that the window and its ancestors are mapped.
                if (windowName (children[i]) == windowTitle
                    && x.getAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                    found = children[i];
            }

            // The list was allocated by Xlib and is the caller's to free; it is null when the root
            // has no children.
            if (children != nullptr)
                x.free (children);

            return found;
        }

        // The title as JUCE sets it, in UTF-8 under the EWMH name, else the ICCCM one.
        juce::String windowName (Window w)
        {
            // An empty property counts as missing, so the second name is tried, and two empty ones
            // give an empty title.
            for (auto* property : { "_NET_WM_NAME", "WM_NAME" })
            {
                const auto bytes = readProperty (w, property, AnyPropertyType, 8);

                if (! bytes.isEmpty())
                    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
            }

            return {};
        }

        // Returns the raw bytes, or an empty block if the property is absent or has another
        // format. The length 1024 counts 32-bit units, so at most 4096 bytes of property data are
        // fetched. An 8-bit title of 14 characters gives 14 bytes, while a single 32-bit item
        // gives sizeof (long), which is 8 on 64-bit Linux.
        juce::MemoryBlock readProperty (Window w, const char* name, Atom wantedType, int wantedFormat)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            juce::MemoryBlock result;

            if (x.getProperty (display, w, x.internAtom (display, name, False), 0, 1024, False,
                               wantedType, &type, &format, &items, &remaining, &data) == Success
                && data != nullptr)
            {
                // Xlib hands 32-bit items back as longs.
                if (format == wantedFormat)
                    result.append (data, items * (format == 32 ? sizeof (long) : (size_t) format / 8));

                // Freed outside the format check, so a property of the wrong format does not leak.
                x.free (data);
            }

            return result;
        }

        // Copies the window's pixels into a JUCE image. A window that is gone, has no area or
        // cannot be read gives an invalid image, which showsSomething() treats as nothing painted
        // yet.
        juce::Image capture (Window w)
        {
            XWindowAttributes attributes {};

            if (x.getAttributes (display, w, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0)
                return {};

            auto* xImage = x.getImage (display, w, 0, 0, (unsigned int) attributes.width,
                                       (unsigned int) attributes.height, AllPlanes, ZPixmap);

            if (xImage == nullptr)
                return {};

            juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int py = 0; py < attributes.height; ++py)
            {
                for (int px = 0; px < attributes.width; ++px)
                {
                    // Rows are found through bytes_per_line because they may be padded. With 32
                    // bits per pixel, px = 2 lies 8 bytes into its row; four bytes are read for
                    // each pixel, so that is the layout this relies on.
                    const auto pixel = (juce::uint32) *reinterpret_cast<const juce::uint32*> (
                        xImage->data + py * xImage->bytes_per_line + px * (xImage->bits_per_pixel / 8));
                    // The top byte carries no alpha, so it is replaced with full opacity:
                    // 0x00336699 becomes 0xff336699.
                    image.setPixelAt (px, py, juce::Colour (0xff000000u | (pixel & 0x00ffffffu)));
                }
            }

            // This frees the pixel data along with the structure, so it has to follow the copy
            // loop.
            x.destroyImage (xImage);
            return image;
        }

        // Compares a grid of every seventh pixel with the top-left one and stops at the first
        // difference. In a 548 pixel wide image that is 79 columns, 0 to 546, which is cheap
        // enough to repeat while polling.
        static bool showsSomething (const juce::Image& image)
        {
            if (! image.isValid())
                return false;

            const auto first = image.getPixelAt (0, 0);

            for (int py = 0; py < image.getHeight(); py += 7)
                for (int px = 0; px < image.getWidth(); px += 7)
                    if (image.getPixelAt (px, py) != first)
                        return true;

            return false;
        }

        // Waits until the window has painted more than a flat background, and keeps a picture of it.
        bool waitForContent (Window w, const juce::String& snapshotName)
        {
            // Up to 100 attempts with 100 ms between them, so about 10 seconds plus the time the
            // captures take.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto image = capture (w);

                if (showsSomething (image))
                {
                    const auto folder = juce::File (KFUZZ_SNAPSHOT_DIR);
                    folder.createDirectory();
                    auto file = folder.getChildFile (snapshotName);
                    // A JUCE file output stream appends to an existing file, so an old picture has
                    // to go first. A picture that cannot be written does not fail the test.
                    file.deleteFile();

                    if (auto stream = file.createOutputStream())
                        juce::PNGImageFormat().writeImageToStream (image, *stream);

                    return true;
                }

                juce::Thread::sleep (100);
            }

            return false;
        }

        // The condition is evaluated once more after the loop, also when it has just succeeded, so
        // it must be repeatable and stay true once met.
        template <typename Condition>
        static bool waitUntil (Condition&& done, int timeoutMs = 5000)
        {
            for (int waited = 0; waited < timeoutMs && ! done(); waited += 50)
                juce::Thread::sleep (50);

            return done();
        }

        // Exactly one 32-bit item is accepted, held in a long; a missing or odd-sized property
        // gives 0, which callers must reject.
        long windowPid (Window w)
        {
            const auto bytes = readProperty (w, "_NET_WM_PID", XA_CARDINAL, 32);
            return bytes.getSize() == sizeof (long) ? *static_cast<const long*> (bytes.getData()) : 0;
        }

        // A left click at a point of the window, as the X server reports one.
        void click (Window w, int px, int py)
        {
            // The window's position is added to the point to get the root coordinates that X
            // events carry beside the window's own.
            XWindowAttributes attributes {};
            x.getAttributes (display, w, &attributes);

            // The pointer has to arrive before the button goes down, and the pauses let the app
            // handle each event in turn.
            for (const auto type : { MotionNotify, ButtonPress, ButtonRelease })
            {
                XEvent event {};

                if (type == MotionNotify)
                {
                    event.xmotion = { MotionNotify, 0, True, display, w, x.defaultRoot (display), 0, CurrentTime,
                                      px, py, attributes.x + px, attributes.y + py, 0, NotifyNormal, True };
                }
                else
                {
                    // The state field describes the buttons just before the event: none held for
                    // the press, button 1 held for the release.
                    event.xbutton = { type, 0, True, display, w, x.defaultRoot (display), 0, CurrentTime,
                                      px, py, attributes.x + px, attributes.y + py,
                                      type == ButtonRelease ? (unsigned int) Button1Mask : 0u, Button1, True };
                }

                // The mask selects the clients that receive the event, so it must fit the event's
                // type.
                x.sendEvent (display, w, False, type == MotionNotify ? PointerMotionMask
                                              : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
                // Xlib queues requests; without the flush the event could stay in this process
                // during the sleep.
                x.flush (display);
                juce::Thread::sleep (50);
            }
        }

        // A drag from one point of the window to another with a button and
        // key state (Button1Mask, Button3Mask, ShiftMask), in ten moves.
        void drag (Window w, juce::Point<int> from, juce::Point<int> to, unsigned int button, unsigned int buttonMask,
                   unsigned int keys = 0)
        {
            // The position is read once for the whole drag, so the window should not move
            // meanwhile.
            XWindowAttributes attributes {};
            x.getAttributes (display, w, &attributes);
            const auto root = x.defaultRoot (display);

            const auto motion = [&] (juce::Point<int> p, unsigned int state)
            {
                XEvent event {};
                event.xmotion = { MotionNotify, 0, True, display, w, root, 0, CurrentTime,
                                  p.x, p.y, attributes.x + p.x, attributes.y + p.y, state, NotifyNormal, True };
                x.sendEvent (display, w, False, PointerMotionMask, &event);
            };

            const auto buttonEvent = [&] (int type, juce::Point<int> p, unsigned int state)
            {
                XEvent event {};
                event.xbutton = { type, 0, True, display, w, root, 0, CurrentTime,
                                  p.x, p.y, attributes.x + p.x, attributes.y + p.y, state, button, True };
                x.sendEvent (display, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            };

            // The press carries only the modifier keys, since its own button is not down before
            // it; the moves and the release add buttonMask.
            motion (from, keys);
            buttonEvent (ButtonPress, from, keys);

            // For (274, 79) to (274, -21), step 3 is (0, -100) * 3 / 10, so the pointer is at
            // (274, 49). Multiplying before dividing makes the tenth step land exactly on the
            // target. Points outside the window still arrive, as the events are addressed to it
            // directly.
            for (int i = 1; i <= 10; ++i)
                motion (from + (to - from) * i / 10, keys | buttonMask);

            buttonEvent (ButtonRelease, to, keys | buttonMask);
            x.flush (display);
            juce::Thread::sleep (300);
        }

        // A key pressed and released, as the X server reports one.
        void pressKey (Window w, KeySym sym)
        {
            // X events carry key codes, so the symbol is translated with the server's current key
            // map. The state is 0, which means that no modifier is held.
            for (const auto type : { KeyPress, KeyRelease })
            {
                XEvent event {};
                event.xkey = { type, 0, True, display, w, x.defaultRoot (display), 0, CurrentTime,
                               1, 1, 1, 1, 0, x.keysymToKeycode (display, sym), True };
                x.sendEvent (display, w, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
                x.flush (display);
                juce::Thread::sleep (100);
            }
        }

        // The position is relative to the parent, which for a child of the root means screen
        // coordinates. Given the root window itself, it returns the screen's area. An unreadable
        // window gives an empty rectangle, so size conditions polled on it simply stay unmet.
        juce::Rectangle<int> windowBounds (Window w)
        {
            XWindowAttributes attributes {};

            if (x.getAttributes (display, w, &attributes) == 0)
                return {};

            return { attributes.x, attributes.y, attributes.width, attributes.height };
        }

        // What a window manager sends when the user clicks the close box.
        void askToClose (Window w)
        {
            // This asks the app to close and leaves the exit to the app, so its normal shutdown
            // runs, including the saving of settings that a kill would skip.
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = wmProtocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) wmDeleteWindow;
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask X delivers the message to the client that created the
            // window.
            x.sendEvent (display, w, False, NoEventMask, &event);
            x.flush (display);
        }

        const juce::File appFile { KFUZZ_STANDALONE_PATH };
        const juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("kfuzz-standalone-home", {}) };
        XLibrary x;
        Display* display = nullptr;
        Atom wmProtocols = 0, wmDeleteWindow = 0;
        juce::ChildProcess app;
    };
}

TEST_F (StandaloneApp, StartsWithoutASoundCardShowsItsWindowAndClosesFromTheCloseBox)
{
    const auto window = waitForWindow (30000);
    ASSERT_NE (window, 0u) << "no viewable window titled \"" << windowTitle << "\"";
    // EXPECT lets the close box be tested even if nothing was painted.
    EXPECT_TRUE (waitForContent (window, "standalone-window.png"));

    askToClose (window);

    // The exit code is meaningful only after the process has ended, hence the ASSERT before it is
    // read.
    ASSERT_TRUE (app.waitForProcessToFinish (20000)) << "still running after the close box";
    EXPECT_EQ (app.getExitCode(), 0u);
}

TEST_F (StandaloneApp, QuitsCleanlyOnAnInterrupt)
{
    const auto window = waitForWindow (30000);
    ASSERT_NE (window, 0u);

    const auto pid = windowPid (window);
    // Must hold before the kill() below: pid 0 would send the interrupt to the test's own process
    // group.
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill ((pid_t) pid, SIGINT), 0);

    ASSERT_TRUE (app.waitForProcessToFinish (20000)) << "still running after SIGINT";
    EXPECT_EQ (app.getExitCode(), 0u);
}

namespace
{
    // The app at scale 1.5, its window restored near the right of a 1920 x
    // 1080 screen, as a user would have left it.
    class StandaloneAppAtLargeScale : public StandaloneApp
    {
    protected:
        // A real processor writes the state, so its layout is the one the app's processor reads.
        // It is stored as base64 text under filterState, beside the window position, and saved
        // before SetUp launches the app.
        void prepareHome() override
        {
            RudoZedProcessor processor;
            processor.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile settings (home.getChildFile (".config/Kestrovan Fuzz.settings"), options);
            settings.setValue ("filterState", state.toBase64Encoding());
            settings.setValue ("windowX", 700);
            settings.setValue ("windowY", 150);
            ASSERT_TRUE (settings.save());
        }
    };
}

TEST_F (StandaloneAppAtLargeScale, OpeningBothEqPanelsKeepsTheWindowOnTheScreen)
{
    const auto window = waitForWindow (30000);
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (waitForContent (window, "standalone-scale-1.5.png"));

    // The root window's bounds stand for the screen. The limits checked at the end depend on its
    // width, so a smaller screen stops the test here.
    const auto screen = windowBounds (x.defaultRoot (display));
    ASSERT_GE (screen.getWidth(), 1920) << "run under a screen of at least 1920 x 1080";
    const auto start = windowBounds (window);
    ASSERT_EQ (start.getX(), 700);
    // 822 is the view's 548 units at scale 1.5, and its 576 units make 864 pixels of height.
    ASSERT_GE (start.getWidth(), 822);

    // On the input tab, between its EQ switch and its meter (view units 17, 160).
    click (window, start.getWidth() - 822 + 25, start.getHeight() - 864 + 240);
    ASSERT_TRUE (waitUntil ([&] { return windowBounds (window).getWidth() >= start.getWidth() + 360; }))
        << "the input panel did not open: " << windowBounds (window).toString();

    // The output tab, now 754 view units in.
    const auto withInput = windowBounds (window);
    // With one panel open the view is 822 + 360 = 1182 wide. The tab's x is (754 + 17) * 1.5 =
    // 1156.5, taken as 1157.
    click (window, withInput.getWidth() - 1182 + 1157, withInput.getHeight() - 864 + 240);
    ASSERT_TRUE (waitUntil ([&] { return windowBounds (window).getWidth() >= withInput.getWidth() + 360; }))
        << "the output panel did not open: " << windowBounds (window).toString();

    // 1542 wide from x 700 would reach 2242: the window moved back instead.
    const auto grown = windowBounds (window);
    // At 1542 wide on a 1920 screen, the left edge has to be at 378 or less to pass.
    EXPECT_LE (grown.getRight(), screen.getRight()) << grown.toString();
    EXPECT_LE (grown.getBottom(), screen.getBottom()) << grown.toString();
    EXPECT_GE (grown.getX(), 0);
    juce::Thread::sleep (1000);   // the picture after the repaint, for anyone to look at
    EXPECT_TRUE (waitForContent (window, "standalone-scale-1.5-both-eqs.png"));
}

TEST_F (StandaloneApp, KeysAndDragsFromTheXServerMoveTheKnobsAsAPlayerExpects)
{
    const auto window = waitForWindow (30000);
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (waitForContent (window, "standalone-before-input.png"));

    // The editor fills the bottom of the window at scale 1 (548 x 576 view units).
    const auto bounds = windowBounds (window);
    // Turns view units into window coordinates, leaving out whatever lies above or left of the
    // view: in a 548 x 602 window, at (274, 79) is (274, 105).
    const auto at = [&] (int vx, int vy) { return juce::Point<int> (bounds.getWidth() - 548 + vx, bounds.getHeight() - 576 + vy); };

    // Tab from the window enters the controls at FUZZ; Up steps it by 1 %.
    pressKey (window, XK_Tab);
    pressKey (window, XK_Up);

    // Shift-drag on TONE, 100 units up: a tenth of the plain rate, +4 %.
    drag (window, at (274, 79), at (274, -21), Button1, Button1Mask, ShiftMask);

    // A right-button drag on VOLUME moves nothing.
    drag (window, at (444, 79), at (444, -21), Button3, Button3Mask);
    juce::Thread::sleep (300);
    EXPECT_TRUE (waitForContent (window, "standalone-after-input.png"));

    askToClose (window);
    // The settings below may be read only after the exit, since that is when the app saves them.
    ASSERT_TRUE (app.waitForProcessToFinish (20000));

    // The app keeps its last state in its settings file on the way out.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (home.getChildFile (".config/Kestrovan Fuzz.settings"), options);
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));

    // A second processor decodes the saved state, so the test needs no knowledge of its layout.
    RudoZedProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Parameters hold values from 0 to 1; this converts one to its own range, for an id the
    // processor must know.
    const auto value = [&] (const char* id)
    {
        auto* p = processor.parameterState.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };

    // One step of 0.01 up from 0.30.
    EXPECT_NEAR (value (ParameterIds::fuzz), 0.31f, 1.0e-4f);
    // The drag's 0.04 on top of 0.50.
    EXPECT_NEAR (value (ParameterIds::tone), 0.54f, 1.0e-4f);
    EXPECT_NEAR (value (ParameterIds::volume), 0.0f, 1.0e-4f);
}
