#include "tests/module/RenderCliFixture.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace RenderCliFixture;

// Where the render host's outputs (--out, --save-state, --screenshot) may
// point besides a plain file: each is written in place, written through, or
// refused with its reason, and never replaced by a file of its own.
namespace
{
    using RenderHostileOutput = Folder;

    enum class Kind { other, regular, folder, characterDevice, fifo, symlink };

    Kind kindOf (const juce::String& path)
    {
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0)
            return Kind::other;

        if (S_ISLNK (info.st_mode)) return Kind::symlink;
        if (S_ISREG (info.st_mode)) return Kind::regular;
        if (S_ISDIR (info.st_mode)) return Kind::folder;
        if (S_ISCHR (info.st_mode)) return Kind::characterDevice;
        if (S_ISFIFO (info.st_mode)) return Kind::fifo;
        return Kind::other;
    }

    juce::MemoryBlock contents (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    }

    // Reads a FIFO to its end on a thread of its own, as a program at the
    // other end of a pipe would.
    struct FifoReader
    {
        explicit FifoReader (const juce::String& p)
            : path (p), keep (::open (p.toRawUTF8(), O_RDONLY | O_NONBLOCK)), thread ([this]
              {
                  const auto fd = ::open (path.toRawUTF8(), O_RDONLY);
                  char buffer[65536];

                  for (ssize_t n; fd >= 0 && (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
                      bytes.append (buffer, (size_t) n);

                  if (fd >= 0)
                      ::close (fd);
              })
        {
        }

        juce::MemoryBlock finish()
        {
            // A render that never opened the FIFO (or replaced it) would
            // leave the reader waiting in open(): a writer of its own, on the
            // FIFO itself whatever is at the path now, lets it go.
            const auto self = "/proc/self/fd/" + juce::String (keep);

            if (const auto fd = ::open (self.toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);

            thread.join();
            ::close (keep);
            return bytes;
        }

        juce::String path;
        int keep;
        juce::MemoryBlock bytes;
        std::thread thread;
    };

    // The three options that write a file, each with what else it needs.
    struct Option
    {
        const char* name;
        juce::StringArray (*args) (const juce::File& in, const juce::File& scratch, const juce::String& target);
    };

    const Option options[] = {
        { "--out",        [] (const juce::File& in, const juce::File&, const juce::String& target) {
              return juce::StringArray { "--in", in.getFullPathName(), "--out", target }; } },
        { "--save-state", [] (const juce::File& in, const juce::File& scratch, const juce::String& target) {
              return juce::StringArray { "--in", in.getFullPathName(), "--out", scratch.getFullPathName(),
                                         "--set", "fuzz=0.77", "--save-state", target }; } },
        { "--screenshot", [] (const juce::File&, const juce::File&, const juce::String& target) {
              return juce::StringArray { "--screenshot", target }; } },
    };
}

TEST_F (RenderHostileOutput, TargetsAreWrittenInPlaceOrThroughOrRefusedNeverReplaced)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 16, 4800);
    const auto scratch = file ("audio.wav");   // --save-state's audio output

    enum class Outcome { written, refused };

    struct Target
    {
        const char* name;
        Kind made;              // what the test puts at the path
        Outcome outcome;
        const char* reason;     // part of the refusal
    };

    const Target targets[] = {
        { "empty folder",      Kind::folder,          Outcome::refused, "it is a folder" },
        { "full device",       Kind::characterDevice, Outcome::refused, "No space left on device" },
        { "null device",       Kind::characterDevice, Outcome::written, nullptr },
        { "FIFO",              Kind::fifo,            Outcome::written, nullptr },
        { "symlink to a file", Kind::symlink,         Outcome::written, nullptr },
        { "dangling symlink",  Kind::symlink,         Outcome::written, nullptr },
        { "missing folder",    Kind::other,           Outcome::refused, "No such file or directory" },
    };

    for (const auto& option : options)
    {
        // What the option writes to a plain new file: every other target that
        // is written must get these bytes exactly.
        const auto reference = file ("reference");
        reference.deleteFile();
        const auto first = render (option.args (in, scratch, reference.getFullPathName()));
        ASSERT_EQ (first.exitCode, 0) << option.name << ": " << first.output;
        const auto expected = contents (reference);
        ASSERT_GT (expected.getSize(), 0u);
        reference.deleteFile();

        for (const auto& t : targets)
        {
            SCOPED_TRACE (juce::String (option.name) + " to a " + t.name);
            const juce::String name (t.name);
            auto path = file ("target").getFullPathName();
            const auto linked = file ("linked");
            const juce::MemoryBlock earlier ("an earlier file", 15);
            file ("target").deleteRecursively();
            linked.deleteFile();
            scratch.deleteFile();

            if (name == "empty folder")           ASSERT_TRUE (file ("target").createDirectory());
            else if (name.endsWith (" device"))
            {
                // Nodes of their own, never the system's /dev/null and
                // /dev/full: a render host that replaced its target would
                // otherwise replace those. Making one needs root.
                if (::mknod (path.toRawUTF8(), S_IFCHR | 0666, makedev (1, name == "null device" ? 3 : 7)) != 0)
                {
                    std::cout << "[ SKIPPED  ] " << name << ": cannot make a device node here\n";
                    continue;
                }
            }
            else if (name == "FIFO")              ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
            else if (name == "missing folder")    path = file ("no such folder").getChildFile ("target").getFullPathName();
            else
            {
                if (name == "symlink to a file")
                    ASSERT_TRUE (linked.replaceWithData (earlier.getData(), earlier.getSize()));

                ASSERT_EQ (::symlink ("linked", path.toRawUTF8()), 0);
            }

            std::unique_ptr<FifoReader> reader;

            if (t.made == Kind::fifo)
                reader = std::make_unique<FifoReader> (path);

            const auto filesBefore = filesInFolder();
            const auto run = render (option.args (in, scratch, path));
            const auto piped = reader != nullptr ? reader->finish() : juce::MemoryBlock();

            // Whatever happened, the path holds what the test put there.
            if (t.made != Kind::other)
                EXPECT_EQ (kindOf (path), t.made);

            if (t.outcome == Outcome::refused)
            {
                expectOneLineError (run, "cannot write " + path + ": " + t.reason);
                EXPECT_EQ (filesInFolder(), filesBefore);   // no temporary left, no audio file for a refused state
                EXPECT_FALSE (scratch.exists());

                if (t.made == Kind::folder)
                    EXPECT_EQ (file ("target").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

                continue;
            }

            ASSERT_EQ (run.exitCode, 0) << run.output;

            if (t.made == Kind::fifo)
                EXPECT_TRUE (piped == expected) << piped.getSize() << " bytes through the FIFO";
            else if (t.made == Kind::symlink)
                EXPECT_TRUE (contents (linked) == expected);

            // Written in place or through a link: no file of its own beside it.
            EXPECT_EQ (filesInFolder(), filesBefore + (name == "dangling symlink" ? 1 : 0)
                                                    + (juce::String (option.name) == "--save-state" ? 1 : 0));
        }
    }
}

// A full disk (a file size limit) stops each output part-way: a non-zero exit
// naming the reason, and no file, whole or cut short, at the target.
TEST_F (RenderHostileOutput, FullDiskLeavesNoFileAndSaysWhy)
{
    const auto in = writeWav ("in.wav", 2, 48000.0, 16, 48000);
    const auto scratch = file ("audio.wav");

    for (const auto& option : options)
    {
        for (const juce::int64 limit : { 0, 500 })
        {
            SCOPED_TRACE (juce::String (option.name) + " with room for " + juce::String (limit) + " bytes");
            const auto target = file ("target");
            scratch.deleteFile();
            const auto before = filesInFolder();

            auto args = option.args (in, scratch, target.getFullPathName());
            args.insert (0, KFUZZ_RENDER_PATH);
            args.insert (0, "--fsize=" + juce::String (limit));
            args.insert (0, "prlimit");
            const auto run = runCommand (args);

            // (JUCE's LV2 hosting cannot write out its own files either, and
            // says so before the render host's line.)
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains ("kfuzz-render: cannot write ")
                         && run.output.contains (": File too large")) << run.output;
            EXPECT_FALSE (target.exists());
            EXPECT_FALSE (scratch.exists());
            EXPECT_EQ (filesInFolder(), before);
        }
    }
}

// SIGINT, SIGTERM or SIGHUP part-way through a render: the process ends by
// that signal, and neither the audio's nor the state's temporary file is left.
TEST_F (RenderHostileOutput, InterruptedRenderLeavesNoTemporaryFile)
{
    // Block size 1 makes a short file take seconds.
    const auto in = writeWav ("in.wav", 2, 48000.0, 16, 48000 * 20);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        const auto before = filesInFolder();
        juce::StringArray args { KFUZZ_RENDER_PATH, "--in", in.getFullPathName(), "--out", file ("out.wav").getFullPathName(),
                                 "--save-state", file ("out.state").getFullPathName(), "--block", "1" };
        std::vector<std::string> strings;
        std::vector<char*> argv;

        for (auto& a : args)
            strings.push_back (a.toStdString());

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        // Quiet: the render's own output is not read here.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);

        // Both temporary files exist once the render has started.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;

        while (filesInFolder() < before + 2 && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        EXPECT_EQ (filesInFolder(), before + 2);
        juce::Thread::sleep (200);
        ::kill (pid, signalNumber);

        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        EXPECT_EQ (filesInFolder(), before);
        EXPECT_FALSE (file ("out.wav").exists());
    }
}
