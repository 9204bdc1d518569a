/*
 * Runs the packaging script as a child process into a temporary folder and judges it by the
 * archives it leaves there, read back with tar, strip, readelf, sha256sum and git. The first test
 * unpacks the release archive and compares it with the build and source trees; the other two run
 * the script on the source folder and on a bare copy of it and compare the results. The binaries
 * must already be in the build folder, and the source folder must be a git checkout with a commit.
 * Both archive names carry the version, so they have to follow it.
 */
#include "tests/module/RenderCliFixture.h"

#include <gtest/gtest.h>

// scripts/package.sh as a packager runs it: the archive's contents and sums,
// stripped binaries that still load, the source archive beside it, and the
// same bytes under any umask, with or without git.
namespace
{
    using RenderCliFixture::Run;

    Run run (const juce::StringArray& args) { return RenderCliFixture::runCommand (args); }

    // The two macros are path strings set by the build. built lies under the same folder that
    // package() passes as --build, so the comparisons look at the binaries the script was pointed
    // at.
    const juce::File sourceDir { KFUZZ_SOURCE_DIR };
    const juce::File built { juce::File (KFUZZ_BUILD_DIR).getChildFile ("KestrovanFuzz_artefacts/Release") };
    // Each name is used twice: with .tar.gz as the archive's file name, and bare as the single top
    // folder inside it.
    const juce::String releaseName = "kestrovan-fuzz-1.6.2-linux-x86_64";
    const juce::String sourceName = "kestrovan-fuzz-1.6.2-source";

    // A file that cannot be read makes this false, so a missing file fails the check and never
    // passes as two empty blocks.
    bool sameBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock x, y;
        return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
    }

    // package.sh of the tree at `tree` into `out`, under a umask, with more
    // variables (NAME=value).
    Run package (const juce::File& tree, const juce::File& out, const char* umask = "022",
                 juce::StringArray environment = {})
    {
        // sh takes the first word after its command string as $0, here the umask, and the rest as
        // "$@", so paths with spaces need no quoting. The umask is inherited through exec. env -u
        // drops a SOURCE_DATE_EPOCH from the caller's environment, which would otherwise decide
        // the dates the tests look at.
        juce::StringArray args { "/bin/sh", "-c", "umask \"$0\" && exec \"$@\"", umask, "/usr/bin/env", "-u", "SOURCE_DATE_EPOCH" };
        // These must stand before "bash": env reads NAME=value words as variables only up to the
        // first word that is not one.
        args.addArray (environment);
        args.addArray ({ "bash", tree.getChildFile ("scripts/package.sh").getFullPathName(),
                         "--build", KFUZZ_BUILD_DIR, "--out", out.getFullPathName() });
        return run (args);
    }

    // What package.sh reads, copied to a tree of its own with no git.
    juce::File copyWithoutGit (const juce::File& folder)
    {
        const auto tree = folder.getChildFile ("tree");

        for (const auto* path : { "CMakeLists.txt", "LICENSE", "resources/LICENSE_FONT", "packaging/README.txt",
                                  "scripts/package.sh", "scripts/built-artefacts.sh", "scripts/bootstrap.sh" })
        {
            // Three of the paths share scripts/, which is fine because createDirectory succeeds on
            // a folder that exists. The checks here are EXPECT because gtest's ASSERT macros need
            // a function that returns void.
            EXPECT_TRUE (tree.getChildFile (path).getParentDirectory().createDirectory());
            EXPECT_TRUE (sourceDir.getChildFile (path).copyFileTo (tree.getChildFile (path))) << path;
        }

        return tree;
    }

    // "mode owner size date time name" per entry, as tar lists them in UTC.
    juce::StringArray listing (const juce::File& archive)
    {
        juce::ChildProcess tar;
        EXPECT_TRUE (tar.start (juce::StringArray { "/usr/bin/env", "TZ=UTC", "tar", "--numeric-owner", "-tvzf",
                                                    archive.getFullPathName() }));
        // The output is read to its end before the wait. The other way round, a listing larger
        // than the pipe's buffer would leave tar blocked until the timeout.
        const auto text = tar.readAllProcessOutput();
        tar.waitForProcessToFinish (60000);
        return juce::StringArray::fromLines (text.trim());
    }

    // A temporary folder that lasts as long as one test. TemporaryFile supplies an unused name and
    // the constructor makes a folder of it. The order of the members matters: folder is
    // initialised from name, so name has to be declared first.
    struct Folder
    {
        Folder() { EXPECT_TRUE (folder.createDirectory()); }
        ~Folder() { folder.deleteRecursively(); }

        juce::TemporaryFile name;
        const juce::File folder { name.getFile() };
    };
}

TEST (Package, HoldsTheThreeFormatsTheLicencesAndMatchingSums)
{
    Folder temp;
    const auto& folder = temp.folder;

    const auto packaged = package (sourceDir, folder);
    ASSERT_EQ (packaged.exitCode, 0) << packaged.output;

    const auto archive = folder.getChildFile (releaseName + ".tar.gz");
    ASSERT_TRUE (archive.existsAsFile()) << packaged.output;
    // Asserted, because everything below reads the unpacked tree at root.
    ASSERT_EQ (run ({ "tar", "-xzf", archive.getFullPathName(), "-C", folder.getFullPathName() }).exitCode, 0);
    const auto root = folder.getChildFile (releaseName);

    // The binaries are the built ones less their symbol tables: strip run
    // here on copies gives the same bytes.
    const std::pair<const char*, juce::File> binaries[] = {
        { "Kestrovan Fuzz.vst3/Contents/x86_64-linux/Kestrovan Fuzz.so",
          built.getChildFile ("VST3/Kestrovan Fuzz.vst3/Contents/x86_64-linux/Kestrovan Fuzz.so") },
        { "Kestrovan Fuzz.lv2/libKestrovan Fuzz.so", built.getChildFile ("LV2/Kestrovan Fuzz.lv2/libKestrovan Fuzz.so") },
        { "kestrovan-fuzz", built.getChildFile ("Standalone/Kestrovan Fuzz") },
    };

    for (const auto& [name, original] : binaries)
    {
        SCOPED_TRACE (name);
        // One scratch file serves all three rounds and is deleted at the end of each. The -o
        // option keeps strip from changing the built file itself.
        const auto expected = folder.getChildFile ("stripped");
        ASSERT_EQ (run ({ "strip", "--strip-unneeded", "-o", expected.getFullPathName(), original.getFullPathName() }).exitCode, 0);
        EXPECT_TRUE (sameBytes (root.getChildFile (name), expected));
        // Had the build been stripped already, the comparison above would pass without showing
        // anything; the smaller size proves that symbols were removed.
        EXPECT_LT (root.getChildFile (name).getSize(), original.getSize());

        // -W keeps each section on one line with its name in full. ".debug" matches every section
        // whose name starts that way, while the dynamic symbol table, .dynsym, does not match
        // ".symtab" and may stay.
        const auto sections = run ({ "readelf", "-S", "-W", root.getChildFile (name).getFullPathName() });
        EXPECT_FALSE (sections.output.contains (".symtab")) << sections.output;
        EXPECT_FALSE (sections.output.contains (".debug")) << sections.output;
        expected.deleteFile();
    }

    EXPECT_TRUE (sameBytes (root.getChildFile ("Kestrovan Fuzz.lv2/manifest.ttl"), built.getChildFile ("LV2/Kestrovan Fuzz.lv2/manifest.ttl")));
    EXPECT_TRUE (sameBytes (root.getChildFile ("LICENSE"), sourceDir.getChildFile ("LICENSE")));
    EXPECT_TRUE (sameBytes (root.getChildFile ("LICENSE_FONT"), sourceDir.getChildFile ("resources/LICENSE_FONT")));

    // The stripped bundles still load and process.
    for (const auto* bundle : { "Kestrovan Fuzz.vst3", "Kestrovan Fuzz.lv2" })
    {
        const auto info = run ({ KFUZZ_RENDER_PATH, "--plugin", root.getChildFile (bundle).getFullPathName(), "--info" });
        EXPECT_EQ (info.exitCode, 0) << bundle << ": " << info.output;
        EXPECT_TRUE (info.output.contains ("Kestrovan Fuzz")) << info.output;
    }

    // What a user needs to know before and after unpacking.
    const auto readme = root.getChildFile ("README.txt").loadFileAsString();

    for (const auto* needed : { "System requirements", "GLIBC", "Tried in", "cp -r \"Kestrovan Fuzz.vst3\" ~/.vst3/",
                                "rm -r ~/.vst3/\"Kestrovan Fuzz.vst3\" ~/.lv2/\"Kestrovan Fuzz.lv2\"",
                                "~/.config/Kestrovan Fuzz.settings", "AGPL", "kestrovan-fuzz-1.6.2-source.tar.gz" })
        EXPECT_TRUE (readme.contains (needed)) << needed;

    EXPECT_FALSE (readme.contains ("@VERSION@"));

    // Every file but the sums themselves is listed, and every sum holds.
    const auto sums = juce::StringArray::fromLines (root.getChildFile ("SHA256SUMS").loadFileAsString().trim());
    // sha256sum -c checks just the files that are listed, so one left out of SHA256SUMS would go
    // unnoticed without this count. Folders have no sum and are not counted.
    int files = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName() != "SHA256SUMS")
            ++files;

    EXPECT_EQ (sums.size(), files);
    juce::ChildProcess check;
    // The names in SHA256SUMS are relative to the unpacked folder, hence the cd. With --quiet only
    // failures are printed, so checkOutput names the files that do not match.
    ASSERT_TRUE (check.start (juce::StringArray { "/bin/sh", "-c", "cd \"$0\" && sha256sum --quiet -c SHA256SUMS",
                                                  root.getFullPathName() }));
    const auto checkOutput = check.readAllProcessOutput();
    check.waitForProcessToFinish (60000);
    EXPECT_EQ (check.getExitCode(), 0u) << checkOutput;

    // The source of the commit comes beside it: every tracked file, under one folder.
    const auto sourceArchive = folder.getChildFile (sourceName + ".tar.gz");
    ASSERT_TRUE (sourceArchive.existsAsFile());
    // HEAD's tree is what counts: a new file that is not committed yet is not expected in the
    // archive.
    const auto tracked = run ({ "git", "-C", sourceDir.getFullPathName(), "ls-tree", "-r", "--name-only", "HEAD" });
    ASSERT_EQ (tracked.exitCode, 0);
    juce::StringArray sourceFiles;

    // git lists files alone, so folder lines are dropped. The cut turns "...
    // kestrovan-fuzz-1.6.2-source/LICENSE" into "LICENSE"; an entry outside that folder becomes an
    // empty string and makes the lists differ.
    for (const auto& line : listing (sourceArchive))
        if (! line.startsWith ("d"))
            sourceFiles.add (line.fromFirstOccurrenceOf (sourceName + "/", false, false));

    auto expectedFiles = juce::StringArray::fromLines (tracked.output.trim());
    sourceFiles.sort (false);
    expectedFiles.sort (false);
    EXPECT_EQ (sourceFiles, expectedFiles);
}

// The two runs differ in tree and umask at once. The date is pinned because without it the two
// trees are dated differently, as the next test expects.
TEST (Package, IsTheSameBytesUnderAnyUmaskWithOrWithoutGit)
{
    Folder temp;
    const auto tree = copyWithoutGit (temp.folder);
    const auto a = temp.folder.getChildFile ("a"), b = temp.folder.getChildFile ("b");
    const juce::StringArray fixedDate { "SOURCE_DATE_EPOCH=1700000000" };

    const auto first = package (sourceDir, a, "022", fixedDate);
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto second = package (tree, b, "077", fixedDate);
    ASSERT_EQ (second.exitCode, 0) << second.output;

    EXPECT_TRUE (sameBytes (a.getChildFile (releaseName + ".tar.gz"), b.getChildFile (releaseName + ".tar.gz")));
    EXPECT_TRUE (b.getChildFile (sourceName + ".tar.gz").existsAsFile()) << "the source of a tree without git too";

    // Folders and programs 755, other files 644, all root's, all dated 2023-11-14 22:13 UTC.
    const auto entries = listing (b.getChildFile (releaseName + ".tar.gz"));
    ASSERT_GT (entries.size(), 10);

    for (const auto& entry : entries)
    {
        // tar pads its columns with spaces, and fromTokens returns an empty token between two
        // neighbouring ones, so these are dropped. What remains is mode, owner, size, date, time
        // and then the name, itself split at its spaces; that is why the suffix tests use the
        // whole entry.
        const auto fields = juce::StringArray::fromTokens (entry, " ", "");
        juce::StringArray words;

        for (const auto& f : fields)
            if (f.isNotEmpty())
                words.add (f);

        ASSERT_GE (words.size(), 6) << entry;
        const auto mode = words[0];
        const auto isProgram = entry.endsWith (".so") || entry.endsWith ("/kestrovan-fuzz");
        const auto expected = mode.startsWith ("d") ? "drwxr-xr-x" : isProgram ? "-rwxr-xr-x" : "-rw-r--r--";
        EXPECT_EQ (mode, expected) << entry;
        EXPECT_EQ (words[1], "0/0") << entry;
        EXPECT_EQ (words[3] + " " + words[4], "2023-11-14 22:13") << entry;
    }
}

TEST (Package, IsDatedByTheLastCommitElseByAFixedDateNever1970)
{
    Folder temp;
    const auto withGit = temp.folder.getChildFile ("git"), withoutGit = temp.folder.getChildFile ("plain");

    // package() removes SOURCE_DATE_EPOCH and none is added here, so each tree has to find its own
    // date.
    ASSERT_EQ (package (sourceDir, withGit).exitCode, 0);
    ASSERT_EQ (package (copyWithoutGit (temp.folder), withoutGit).exitCode, 0);

    // %cd is the committer date; the format and the UTC zone match tar's listing, so the two
    // compare as text, to the minute.
    const auto commitDate = run ({ "/usr/bin/env", "TZ=UTC", "git", "-C", sourceDir.getFullPathName(), "log", "-1",
                                   "--date=format-local:%Y-%m-%d %H:%M", "--format=%cd" });
    ASSERT_EQ (commitDate.exitCode, 0);

    const auto firstEntryDate = [] (const juce::File& archive)
    {
        juce::StringArray words;

        for (const auto& f : juce::StringArray::fromTokens (listing (archive)[0], " ", ""))
            if (f.isNotEmpty())
                words.add (f);

        return words[3] + " " + words[4];
    };

    EXPECT_EQ (firstEntryDate (withGit.getChildFile (releaseName + ".tar.gz")), commitDate.output.trim());
    EXPECT_EQ (firstEntryDate (withoutGit.getChildFile (releaseName + ".tar.gz")), "2025-01-01 00:00");
}
