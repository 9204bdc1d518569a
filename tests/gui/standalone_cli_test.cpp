/*
 * Runs the built standalone app as a child process and judges it from outside, by exit code,
 * printed text, time taken, X window properties and the files it leaves. Commands go through
 * /usr/bin/env, so HOME and DISPLAY change for the child alone. Short runs use run(), which waits
 * for the end; tests that need a living app use startApp() and then poll with waitUntil(). The
 * fixture gives each test a fresh home directory, which must be prepared before the app starts and
 * is deleted once the app has been stopped.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this; the JACK test copies it to build the server's
// environment.
extern char** environ;

// The standalone app as a Linux user meets it: --help and --version without
// a window, one line and exit 1 without a display, the icon and class on its
// window that docks match with the menu entry, a settings file that cannot be
// read set aside, and JACK when a JACK server runs. The window checks run
// under the test's display (Xvfb in CI).
namespace
{
    const juce::File appFile { KFUZZ_STANDALONE_PATH };
    // The first call strips the file name and the other three strip directories, so
    // build/a/b/c/app gives build. It reads appFile, which therefore has to be declared above it.
    const juce::File buildDir = appFile.getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory();
    const juce::File sourceDir { KFUZZ_SOURCE_DIR };

    struct Result
    {
        // Stays -1 when the child could not be started or had to be killed after the timeout, so
        // it matches no expected exit code.
        int exitCode = -1;
        juce::String output;
        juce::uint32 milliseconds = 0;
    };

    Result run (const juce::StringArray& commandLine, int timeoutMs = 30000)
    {
        juce::ChildProcess process;
        Result result;
        const auto start = juce::Time::getMillisecondCounter();

        if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        // Reading to the end of the output comes before the wait: a child that prints more than
        // the pipe holds would otherwise block and never exit. The timeout applies to the wait
        // that follows.
        result.output = process.readAllProcessOutput();

        if (process.waitForProcessToFinish (timeoutMs))
            result.exitCode = (int) process.getExitCode();
        else
            process.kill();

        // Unsigned subtraction gives the right span even if the 32-bit counter wraps in between.
        result.milliseconds = juce::Time::getMillisecondCounter() - start;
        return result;
    }

    // The app's own window (the title JUCE gives it), from the X server's tree.
    juce::String findWindowId()
    {
        // A matching line starts with the id, as in 0x1c00007 "Kestrovan Fuzz": (...), and the
        // text up to the first space is returned. Nameless windows are skipped because their line
        // can still show the same quoted text as their class. If xwininfo prints nothing the
        // result is empty, the same as for no window.
        const auto tree = run ({ "xwininfo", "-root", "-tree" }, 10000).output;

        for (const auto& line : juce::StringArray::fromLines (tree))
            if (line.contains ("\"Kestrovan Fuzz\"") && ! line.contains ("has no name"))
                return line.trim().upToFirstOccurrenceOf (" ", false, false);

        return {};
    }

    // Checks every 100 ms and once more after the last sleep, so a timeout of 0 still gives one
    // check. Only the sleeps are counted: 10000 means 100 sleeps, plus whatever time the condition
    // itself takes.
    template <typename Condition>
    bool waitUntil (Condition&& done, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (done())
                return true;

            juce::Thread::sleep (100);
        }

        return done();
    }

    // Owns the temporary home and the long-running app; commands made by withHome() run separately
    // and never touch the app member.
    struct StandaloneCli : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (appFile.existsAsFile()) << appFile.getFullPathName();
            ASSERT_TRUE (home.createDirectory());
        }

        void TearDown() override
        {
            if (app.isRunning())
                app.kill();

            // The next test looks for a window of this title: this one's must be gone.
            waitUntil ([] { return findWindowId().isEmpty(); }, 10000);
            home.deleteRecursively();
        }

        // Builds the command in the order env demands: options, then assignments, then the program
        // and its arguments. withHome ({ "--help" }, false) gives /usr/bin/env -u DISPLAY HOME=...
        // app --help.
        juce::StringArray withHome (const juce::StringArray& args, bool withDisplay = true) const
        {
            juce::StringArray line { "/usr/bin/env" };

            if (! withDisplay)
                line.addArray ({ "-u", "DISPLAY" });

            line.add ("HOME=" + home.getFullPathName());
            line.add (appFile.getFullPathName());
            line.addArray (args);
            return line;
        }

        // Returns as soon as the child is launched. The entries of extraEnv are NAME=VALUE pairs
        // and must stand before the app's path, or the app would get them as arguments. Since env
        // replaces itself with the app, app.kill() hits the app and not a wrapper.
        bool startApp (const juce::StringArray& extraEnv = {})
        {
            juce::StringArray line { "/usr/bin/env", "HOME=" + home.getFullPathName() };
            line.addArray (extraEnv);
            line.add (appFile.getFullPathName());
            return app.start (line, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut);
        }

        juce::File settingsFile() const { return home.getChildFile (".config/Kestrovan Fuzz.settings"); }

        // An unused name is chosen, so files left by an earlier run cannot leak into this one.
        const juce::File home { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("kfuzz-cli-home", {}) };
        juce::ChildProcess app;
    };
}

TEST_F (StandaloneCli, HelpAndVersionPrintAndExitWithoutAWindowOrADisplay)
{
    struct Case { const char* option; const char* expected; };
    const Case cases[] = { { "--help", "Usage: kestrovan-fuzz" }, { "--version", "Kestrovan Fuzz 1.6.2" } };

    for (const auto& c : cases)
    {
        for (const bool withDisplay : { true, false })
        {
            const auto result = run (withHome ({ c.option }, withDisplay));
            EXPECT_EQ (result.exitCode, 0) << c.option << " " << result.output;
            EXPECT_TRUE (result.output.startsWith (c.expected)) << c.option << ": " << result.output;
            EXPECT_LT (result.milliseconds, 5000u) << c.option;
        }
    }

    EXPECT_EQ (findWindowId(), juce::String()) << "a window appeared";
    EXPECT_FALSE (settingsFile().exists()) << "--help and --version touch no settings";

    // Exit code 2 tells a bad option apart from the 1 that stands for a missing display.
    const auto unknown = run (withHome ({ "--frobnicate" }));
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("unknown option --frobnicate")) << unknown.output;
}

TEST_F (StandaloneCli, WithoutADisplayExitsOneAtOnceWithOneLine)
{
    // env holds arguments in the syntax of /usr/bin/env: -u removes the variable, while DISPLAY=
    // keeps it with an empty value. Both must lead to the same message.
    struct Case { const char* what; juce::StringArray env; const char* phrase; };
    const Case cases[] = {
        { "DISPLAY unset", { "-u", "DISPLAY" }, "DISPLAY is not set" },
        { "DISPLAY empty", { "DISPLAY=" }, "DISPLAY is not set" },
        { "no X server there", { "DISPLAY=:4711" }, "cannot open the display \":4711\"" },
    };

    for (const auto& c : cases)
    {
        // The line is put together here and not by withHome() because env accepts -u only before
        // the first assignment, so the case's arguments go ahead of HOME.
        juce::StringArray line { "/usr/bin/env" };
        line.addArray (c.env);
        line.add ("HOME=" + home.getFullPathName());
        line.add (appFile.getFullPathName());
        const auto result = run (line);

        EXPECT_EQ (result.exitCode, 1) << c.what << ": " << result.output;
        EXPECT_LT (result.milliseconds, 5000u) << c.what;
        EXPECT_TRUE (result.output.startsWith ("Kestrovan Fuzz: ")) << c.what << ": " << result.output;
        EXPECT_TRUE (result.output.contains (c.phrase)) << c.what << ": " << result.output;
        // trim() drops the final newline, so a newline still found means a second line of output.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << c.what << ": " << result.output;
    }
}

TEST_F (StandaloneCli, WindowCarriesTheIconAndTheClassTheMenuEntryNames)
{
    ASSERT_TRUE (startApp());
    juce::String id;
    // The condition also stores the id it finds, which the xprop call below needs.
    ASSERT_TRUE (waitUntil ([&] { return (id = findWindowId()).isNotEmpty(); }, 30000)) << "no window";

    // WM_CLASS = "Kestrovan Fuzz", "Kestrovan Fuzz"; _NET_WM_ICON = width, height, pixels.
    juce::String properties;
    // Polls until xprop lists an icon, since the window can be found before its properties are
    // complete. Failure messages are cut to 400 characters because xprop can draw the icon's
    // pixels as text.
    ASSERT_TRUE (waitUntil ([&]
    {
        properties = run ({ "xprop", "-id", id, "WM_CLASS", "_NET_WM_ICON" }, 10000).output;
        return properties.contains ("Icon (");
    }, 10000)) << properties.substring (0, 400);

    EXPECT_TRUE (properties.contains ("WM_CLASS(STRING) = \"Kestrovan Fuzz\", \"Kestrovan Fuzz\"")) << properties.substring (0, 400);
    EXPECT_TRUE (properties.contains ("Icon (128 x 128)")) << properties.substring (0, 400);

    // The installed menu entry ties itself to that class.
    const auto prefix = home.getChildFile ("prefix");
    // The prefix lies inside the test's home, so TearDown removes the installed files too.
    const auto install = run ({ "bash", sourceDir.getChildFile ("scripts/install.sh").getFullPathName(),
                                "--prefix", prefix.getFullPathName(), "--build", buildDir.getFullPathName() }, 120000);
    ASSERT_EQ (install.exitCode, 0) << install.output;
    const auto desktop = prefix.getChildFile ("share/applications/kestrovan-fuzz.desktop").loadFileAsString();
    // contains() on the array compares whole lines, so a longer class name would not pass.
    EXPECT_TRUE (juce::StringArray::fromLines (desktop).contains ("StartupWMClass=Kestrovan Fuzz")) << desktop;

    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
    {
        const auto name = juce::String (size) + "x" + juce::String (size);
        const auto icon = prefix.getChildFile ("share/icons/hicolor/" + name + "/apps/kestrovan-fuzz.png");
        juce::FileInputStream in (icon);
        juce::MemoryBlock header;
        ASSERT_TRUE (in.openedOk()) << icon.getFullPathName();
        // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of
        // chunk type, 4 of width and 4 of height.
        in.readIntoMemoryBlock (header, 24);
        ASSERT_EQ (header.getSize(), 24u);
        const auto* bytes = static_cast<const juce::uint8*> (header.getData());
        // PNG IHDR: width and height, big-endian, at bytes 16 and 20.
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (bytes + 16), size) << name;
        EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (bytes + 20), size) << name;
    }
}

TEST_F (StandaloneCli, AnInflatingSettingsFileIsSetAsideAndTheAppStarts)
{
    // 1 MB on disk in JUCE's compressed settings format that inflates to 1 GB.
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    {
        // The inner scope matters: at its end zip is destroyed first and writes its last
        // compressed data, then out closes the file, all before the app starts.
        juce::FileOutputStream out (settingsFile());
        ASSERT_TRUE (out.openedOk());
        // makeInt puts 'C' in the lowest byte and writeInt writes the lowest byte first, so the
        // file begins with CPRP in reading order.
        out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        juce::GZIPCompressorOutputStream zip (out, 9);
        const juce::MemoryBlock zeros (1 << 20, true);

        // 1024 writes of 1 << 20 bytes make 1073741824, with just one 1 MB block held in memory.
        for (int i = 0; i < 1024; ++i)
            zip.write (zeros.getData(), zeros.getSize());
    }

    ASSERT_TRUE (startApp());
    ASSERT_TRUE (waitUntil ([&] { return findWindowId().isNotEmpty(); }, 30000)) << "no window";

    const auto aside = settingsFile().getSiblingFile ("Kestrovan Fuzz.settings.damaged");
    EXPECT_TRUE (aside.existsAsFile());
    // The app is stopped before its output is read, because reading goes on until the pipe closes;
    // what it had already printed is still there.
    app.kill();
    const auto output = app.readAllProcessOutput();
    EXPECT_TRUE (output.contains ("Kestrovan Fuzz: the settings file " + settingsFile().getFullPathName()
                                  + " inflates to more than")) << output;
    EXPECT_TRUE (output.contains ("starting with the default settings")) << output;
}

TEST_F (StandaloneCli, PlaysThroughAJackServer)
{
    // A JACK server of its own name, with the dummy driver: no sound card needed.
    const auto server = "kfuzz-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));
    const juce::StringArray jackEnv { "JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1" };
    // Started by hand so it can be stopped with SIGTERM and clean up after itself.
    std::vector<std::string> jackArgs { "jackd", "--no-realtime", "--name", server.toStdString(),
                                        "-d", "dummy", "-r", "48000", "-p", "256" };
    // argv and envp point into the strings of jackArgs and envStrings, so those vectors must stay
    // unchanged and alive until the spawn. Both lists end in a null pointer, as posix_spawnp
    // requires.
    std::vector<char*> argv;
    for (auto& a : jackArgs)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> envStrings { "JACK_NO_AUDIO_RESERVATION=1" };
    for (char** e = environ; *e != nullptr; ++e)
        envStrings.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Stops jackd also when an ASSERT leaves the test early. The pid > 0 check is needed because
    // kill() with pid 0 signals the caller's whole process group; setting pid back to 0 makes a
    // second stop() do nothing.
    struct Server
    {
        pid_t pid = 0;
        void stop()
        {
            if (pid > 0 && ::kill (pid, SIGTERM) == 0)
                waitpid (pid, nullptr, 0);
            pid = 0;
        }
        ~Server() { stop(); }
    } jackd;
    ASSERT_EQ (posix_spawnp (&jackd.pid, "jackd", nullptr, nullptr, argv.data(), envp.data()), 0) << "jackd not found";

    juce::StringArray lsp { "/usr/bin/env" };
    lsp.addArray (jackEnv);
    lsp.add ("jack_lsp");
    // JACK_DEFAULT_SERVER points jack_lsp at this server; a listed playback port shows that it is
    // up with its driver.
    ASSERT_TRUE (waitUntil ([&] { return run (lsp, 5000).output.contains ("system:playback_1"); }, 15000))
        << "the JACK server did not start";

    // The app's settings name JACK as its audio device type, as the Options
    // dialogue saves it.
    {
        // Written and saved before startApp(), since the app has to find the device type when it
        // starts.
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (settingsFile(), options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        settings.setValue ("audioSetup", &setup);
        ASSERT_TRUE (settings.save());
    }

    ASSERT_TRUE (startApp (jackEnv));
    juce::String ports;
    // JACK names ports client:port, so this prefix means that the app has registered at least one.
    // ports keeps the last listing, which can still be checked after both processes are stopped.
    const auto appeared = waitUntil ([&]
    {
        ports = run (lsp, 5000).output;
        return ports.contains ("Kestrovan Fuzz:");
    }, 30000);

    app.kill();
    jackd.stop();
    EXPECT_TRUE (appeared) << "the app's ports are not listed:\n" << ports;
    EXPECT_TRUE (ports.contains ("Kestrovan Fuzz:out_1")) << ports;
}
