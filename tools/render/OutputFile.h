#pragma once

#include <juce_core/juce_core.h>

// One file the render host writes, never half-written where the user looks.
// The named path is followed through symbolic links to the file they name.
// A regular file (or a new name) is written into a temporary file beside it
// and renamed into place on commit(); a device node or a FIFO (/dev/null, a
// pipe another program reads) is written in place on commit(), from a
// temporary file in the system's temporary folder, and is never replaced by a
// file; a folder is refused. Until commit() the target is untouched, and an
// output that is dropped, or a process ended by SIGINT, SIGTERM or SIGHUP,
// removes its temporary file.
class OutputFile
{
public:
    OutputFile();
    ~OutputFile();

    // Resolves the target and creates the temporary file. False and a line
    // naming the path and the reason otherwise.
    bool open (const juce::File& requested, juce::String& errorMessage);

    // Where the bytes go until commit(): unbuffered, so a failure is seen
    // at the write that met it, with its reason.
    juce::OutputStream& stream();

    // Why the first write, seek or close that failed did (strerror), or empty.
    juce::String failureReason() const;

    // Closes the temporary file. True when every byte written reached it.
    bool close (juce::String& errorMessage);

    // Puts the closed temporary file's bytes at the target.
    bool commit (juce::String& errorMessage);

    // Removes the temporary file; the target stays as it was.
    void discard();

    // "cannot write PATH: REASON", the reason from errno or a stream's status.
    juce::String cannotWrite (const juce::String& reason) const;

    // Writes bytes to a target through open, close and commit.
    static bool write (const juce::File& requested, const void* data, size_t size, juce::String& errorMessage);

    // Removes every open output's temporary file when one of these signals
    // ends the process. Call once, early in main().
    static void removeTemporariesOnSignals();

private:
    juce::File requested, target, temporary;
    bool inPlace = false;
    int slot = -1;

    class Stream;
    std::unique_ptr<Stream> file;

    bool copyIntoPlace (juce::String& errorMessage);

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
