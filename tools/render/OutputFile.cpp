/*
 * Writes a file so that a regular target is replaced only once the new content is complete. open()
 * follows links to the real target and creates a temporary file, the caller writes through
 * stream(), and commit() checks the length and renames the temporary over the target, or copies it
 * into a target that is neither file nor folder. discard() removes whatever was not committed, and
 * the destructor calls it too. The temporary paths also stand in a small static table, from which
 * a signal handler deletes them if the process is interrupted.
 */
#include "tools/render/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String errnoText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    // The temporary files a signal handler removes. Their paths are copied
    // in before the files exist, so the handler only calls unlink().
    struct PendingTemporaries
    {
        static constexpr int slots = 4;
        static constexpr size_t maxPath = 4096;
        char paths[slots][maxPath] {};
        // Non-zero marks a path the handler may use. This type can be read and written whole even
        // when a signal arrives in between.
        volatile std::sig_atomic_t used[slots] {};
    };

    PendingTemporaries pending;

    // Returns the slot, or -1 when the path with its ending zero does not fit or all four slots
    // are taken. Writing goes on in that case, but a signal will not remove that file.
    int addPending (const juce::File& file)
    {
        const auto* path = file.getFullPathName().toRawUTF8();

        if (std::strlen (path) >= PendingTemporaries::maxPath)
            return -1;

        for (int i = 0; i < PendingTemporaries::slots; ++i)
        {
            if (pending.used[i] == 0)
            {
                // Path first, then the flag: a signal in between sees an unused slot, not half a
                // path. The fence stops the compiler from swapping the two.
                std::strcpy (pending.paths[i], path);
                std::atomic_signal_fence (std::memory_order_seq_cst);
                pending.used[i] = 1;
                return i;
            }
        }

        return -1;
    }

    // Accepts -1, so callers need not check whether a slot was found.
    void removePending (int slot)
    {
        if (slot >= 0)
            pending.used[slot] = 0;
    }

    extern "C" void removeTemporariesAndDie (int signalNumber)
    {
        // A marked slot may name a file not yet made or one already renamed; unlink() then simply
        // fails and the loop goes on.
        for (int i = 0; i < PendingTemporaries::slots; ++i)
            if (pending.used[i] != 0)
                ::unlink (pending.paths[i]);

        // Ends the process as the signal would have (the shell sees it),
        // once this handler returns and the signal is unblocked.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    // Another process could take the name after this check; the O_EXCL in Stream's open then makes
    // that fail instead of writing into a foreign file.
    juce::File randomSibling (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
    {
        for (;;)
        {
            auto candidate = folder.getChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                  + suffix);

            if (! candidate.exists())
                return candidate;
        }
    }

    // Follows symbolic links from `path` to what they name (at most 40, as
    // the kernel does). What lies there decides how it is written.
    enum class Kind { missing, regular, special, folder };

    // Changes `path` in place to the final name. Up to 40 links are followed; a 41st gives ELOOP.
    bool followLinks (juce::String& path, Kind& kind, int& error)
    {
        for (int hops = 0; hops <= 40; ++hops)
        {
            struct stat info {};

            if (::lstat (path.toRawUTF8(), &info) != 0)
            {
                error = errno;
                kind = Kind::missing;
                // A name that does not exist is no error, as the file can be created there. With a
                // link that points nowhere, the file it names is made and the link stays.
                return error == ENOENT;
            }

            if (! S_ISLNK (info.st_mode))
            {
                kind = S_ISREG (info.st_mode) ? Kind::regular
                     : S_ISDIR (info.st_mode) ? Kind::folder
                                              : Kind::special;
                return true;
            }

            char buffer[4096];
            const auto length = ::readlink (path.toRawUTF8(), buffer, sizeof (buffer) - 1);

            if (length < 0)
            {
                error = errno;
                return false;
            }

            // readlink() adds no ending zero, so the length has to be passed along.
            const auto linked = juce::String::fromUTF8 (buffer, (int) length);
            // A relative link counts from the folder the link is in: /a/out.wav pointing to
            // ../b/x.wav leads to /b/x.wav.
            path = juce::File::isAbsolutePath (linked) ? linked
                                                       : juce::File (path).getParentDirectory().getChildFile (linked).getFullPathName();
        }

        error = ELOOP;
        return false;
    }
}

// A file written with write(2) directly: JUCE's FileOutputStream buffers,
// fsyncs on flush and drops the errno of a write the file system cut short.
class OutputFile::Stream : public juce::OutputStream
{
public:
    explicit Stream (const juce::File& f)
        : fd (::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644))
    {
        if (fd < 0)
            error = errno;
    }

    ~Stream() override { close(); }

    bool openedOk() const noexcept { return fd >= 0; }

    // Nothing to do, as write() keeps no data back.
    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (fd < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail();

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        // After a short write the loop offers the remainder again, and after an interrupted one
        // the same bytes. A size of zero succeeds without a call.
        for (size_t done = 0; done < size;)
        {
            const auto n = fd < 0 ? -1 : ::write (fd, static_cast<const char*> (data) + done, size - done);

            if (n < 0 && errno == EINTR)
                continue;

            // A short write is followed by one that fails and says why.
            if (n < 0)
                return fail();

            // Counted as an I/O error, since trying again without progress could loop forever.
            if (n == 0)
            {
                errno = EIO;
                return fail();
            }

            done += (size_t) n;
            position += n;
        }

        return true;
    }

    // Tells whether anything has failed since the file was opened, not just this close. A file
    // system may report a lost write only here. A second call closes nothing and gives the same
    // answer.
    bool close()
    {
        if (fd >= 0 && ::close (fd) != 0)
            fail();

        fd = -1;
        return error == 0;
    }

    int error = 0;

private:
    int fd = -1;
    juce::int64 position = 0;

    // Keeps the first error, as later ones tend to be its consequences. Returns false so that
    // callers can return it directly.
    bool fail()
    {
        if (error == 0)
            error = errno != 0 ? errno : EIO;

        return false;
    }
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    discard();
}

// Valid between a successful open() and the commit.
juce::OutputStream& OutputFile::stream()
{
    jassert (file != nullptr);
    return *file;
}

// Empty once the stream is gone, so it has to be asked before close() or discard().
juce::String OutputFile::failureReason() const
{
    return file != nullptr && file->error != 0 ? errnoText (file->error) : juce::String();
}

juce::String OutputFile::cannotWrite (const juce::String& reason) const
{
    return "cannot write " + requested.getFullPathName() + ": " + reason;
}

bool OutputFile::open (const juce::File& requestedFile, juce::String& errorMessage)
{
    jassert (file == nullptr);
    requested = requestedFile;
    auto path = requested.getFullPathName();
    Kind kind = Kind::missing;
    int error = 0;

    if (! followLinks (path, kind, error))
    {
        errorMessage = cannotWrite (errnoText (error));
        return false;
    }

    if (kind == Kind::folder)
    {
        errorMessage = cannotWrite ("it is a folder");
        return false;
    }

    target = juce::File (path);
    inPlace = kind == Kind::special;
    // A rename works within one file system only, so the temporary sits beside its target, as
    // .out.wav.part-1a2b for out.wav. A special target is copied to, so its temporary can live in
    // the system's folder.
    temporary = inPlace ? randomSibling (juce::File::getSpecialLocation (juce::File::tempDirectory), "kfuzz-render-", ".part")
                        : randomSibling (target.getParentDirectory(), "." + target.getFileName() + ".part-", {});
    // Registered before the file is created, so there is no moment when it exists unknown to the
    // handler.
    slot = addPending (temporary);
    file = std::make_unique<Stream> (temporary);

    if (! file->openedOk())
    {
        // The reason is read before the stream is reset, which would lose it.
        errorMessage = inPlace ? "cannot write " + temporary.getFullPathName() + ": " + failureReason()
                               : cannotWrite (failureReason());
        file.reset();
        temporary = juce::File();   // never made, so nothing of it to remove
        discard();
        return false;
    }

    return true;
}

bool OutputFile::close (juce::String& errorMessage)
{
    if (file == nullptr)
        return true;

    // The write position is taken as the file's length, so a writer that went back, say to
    // complete a header, must return to the end first.
    const auto end = file->getPosition();
    auto ok = file->close();
    const auto reason = failureReason();
    file.reset();

    if (! ok)
        errorMessage = cannotWrite (reason);
    else if (temporary.getSize() != end)
        errorMessage = cannotWrite ("the file came out shorter than written");

    return ok && temporary.getSize() == end;
}

// Ends the object's work either way: the stream is closed and a temporary that was not renamed is
// deleted.
bool OutputFile::commit (juce::String& errorMessage)
{
    if (! close (errorMessage))
    {
        discard();
        return false;
    }

    auto ok = true;

    if (inPlace)
    {
        ok = copyIntoPlace (errorMessage);
    }
    else if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        errorMessage = cannotWrite (errnoText (errno));
        ok = false;
    }
    else
    {
        // The temporary name no longer exists after the rename, so it is forgotten here and
        // discard() has nothing left to delete.
        removePending (slot);
        slot = -1;
        temporary = juce::File();
    }

    discard();
    return ok;
}

// Used for targets such as devices and pipes, where a rename would put a regular file in place of
// the node.
bool OutputFile::copyIntoPlace (juce::String& errorMessage)
{
    // No O_CREAT and no O_TRUNC: the node is written as it is, never made anew.
    const auto out = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (out < 0)
    {
        errorMessage = cannotWrite (errnoText (errno));
        return false;
    }

    juce::FileInputStream in (temporary);
    juce::HeapBlock<char> buffer (65536);
    auto ok = in.openedOk();
    auto error = 0;

    while (ok && ! in.isExhausted())
    {
        const auto count = in.read (buffer.get(), 65536);

        if (count <= 0)
            break;

        for (ssize_t done = 0; done < count;)
        {
            const auto n = ::write (out, buffer.get() + done, (size_t) (count - done));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                // A write of zero bytes sets no errno, so a full device is assumed.
                error = n < 0 ? errno : ENOSPC;
                ok = false;
                break;
            }

            done += n;
        }
    }

    // A failing close counts only if all went well before, which keeps the first error for the
    // message.
    if (::close (out) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    // No error number here means that the temporary file could not be opened for reading.
    if (! ok)
        errorMessage = cannotWrite (error != 0 ? errnoText (error) : juce::String ("cannot read back ") + temporary.getFullPathName());

    return ok;
}

// Can be called repeatedly. The slot is given up last, so a signal during the deletion still finds
// the path.
void OutputFile::discard()
{
    file.reset();

    if (temporary != juce::File())
        temporary.deleteFile();

    removePending (slot);
    slot = -1;
}

// The whole sequence for data already in memory. On an early return the local object's destructor
// removes the temporary.
bool OutputFile::write (const juce::File& requested, const void* data, size_t size, juce::String& errorMessage)
{
    OutputFile output;

    if (! output.open (requested, errorMessage))
        return false;

    if (! output.stream().write (data, size))
    {
        errorMessage = output.cannotWrite (output.failureReason());
        return false;
    }

    return output.commit (errorMessage);
}

// Must run before the first open() for the handler to cover it. sigaction() is used because it
// takes the mask of signals to hold back while the handler runs.
void OutputFile::removeTemporariesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    sigemptyset (&action.sa_mask);

    // One removal at a time: the others wait until the first has ended the process.
    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&action.sa_mask, signalNumber);

    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}
