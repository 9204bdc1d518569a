/*
 * Runs the install script as a child process against a throwaway home and judges it by the files
 * it leaves. The fixture fills the home with a few things the user already had, and snapshotOf
 * lists the tree before and after, so a test can demand that an uninstall restores it. Installed
 * bundles are also handed to the render program, which must load them and process a short WAV. The
 * tests cover the home, prefix and staged layouts, files that are in the way or edited later, the
 * manifest and the permissions.
 */
#include "tests/module/RenderCliFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

// scripts/install.sh into a home of its own, the installed bundles loaded from
// there by the render host, and an uninstall that leaves the home as it was.
namespace
{
    using RenderCliFixture::Run;

    Run run (const juce::StringArray& args) { return RenderCliFixture::runCommand (args); }

    // The script with HOME set, more variables (NAME=value) and a umask.
    Run installScript (const juce::File& home, juce::StringArray options, juce::StringArray environment = {},
                       const char* umask = "022")
    {
        // The word after the sh command becomes $0, here the umask, and the rest become "$@". With
        // "077" the shell runs umask 077, then replaces itself with env HOME=... bash install.sh
        // --build ..., so the exit code is the script's own. Setting the umask in the child leaves
        // the test process's untouched.
        juce::StringArray args { "/bin/sh", "-c", "umask \"$0\" && exec \"$@\"", umask,
                                 "/usr/bin/env", "HOME=" + home.getFullPathName() };
        // These must come before "bash": env takes NAME=value words up to the first other word,
        // which it runs as the command.
        args.addArray (environment);
        args.addArray ({ "bash", juce::File (KFUZZ_SOURCE_DIR).getChildFile ("scripts/install.sh").getFullPathName(),
                         "--build", KFUZZ_BUILD_DIR });
        args.addArray (options);
        return run (args);
    }

    int modeOf (const juce::File& f)
    {
        struct stat info {};
        // The mask drops the file type bits and keeps the permissions, so a regular file with
        // st_mode 0100644 gives 0644. A failed stat gives -1, which matches no mode.
        return stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    // Every file and folder under `root`, with each file's bytes, so two
    // listings compare equal only when nothing was added, removed or changed.
    std::map<juce::String, std::vector<char>> snapshotOf (const juce::File& root)
    {
        std::map<juce::String, std::vector<char>> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock bytes;

            // A folder keeps an empty byte list, so it is still an entry and a leftover empty
            // folder makes two listings differ. Permissions and times are not recorded.
            if (! entry.isDirectory())
                entry.getFile().loadFileAsData (bytes);

            entries[entry.getFile().getRelativePathFrom (root)] = std::vector<char> (bytes.begin(), bytes.end());
        }

        return entries;
    }

    // Looks at the owner's execute bit; a file that can't be examined counts as not executable.
    bool isExecutable (const juce::File& f)
    {
        struct stat info {};
        return stat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
    }

    bool sameBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock x, y;
        // Both loads must succeed, so two missing files don't pass as equal.
        return a.loadFileAsData (x) && b.loadFileAsData (y) && x == y;
    }

    // Writes 4800 stereo samples, a tenth of a second at 48 kHz. The file must not exist yet, as
    // the stream would append to it.
    juce::File writeTestWav (const juce::File& file)
    {
        juce::AudioBuffer<float> audio (2, 4800);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) i));

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    struct Install : ::testing::Test
    {
        juce::TemporaryFile folderName;
        juce::File home;
        const juce::File built { juce::File (KFUZZ_BUILD_DIR).getChildFile ("KestrovanFuzz_artefacts/Release") };

        void SetUp() override
        {
            home = folderName.getFile();
            ASSERT_TRUE (home.createDirectory());
            // What the user had before: another plug-in and a program of their own.
            ASSERT_TRUE (home.getChildFile (".vst3/Other.vst3/Contents/x86_64-linux/Other.so").create());
            ASSERT_TRUE (home.getChildFile (".local/bin").createDirectory());
            ASSERT_TRUE (home.getChildFile (".local/bin/tool").replaceWithText ("#!/bin/sh\n"));
        }

        void TearDown() override { home.deleteRecursively(); }

        // The fatal checks in here end this helper but not the calling test, which goes on to its
        // next line. It returns void because ASSERT macros need that.
        void expectLoadsAndProcesses (const juce::File& bundle)
        {
            SCOPED_TRACE (bundle.getFullPathName());
            ASSERT_TRUE (bundle.isDirectory());

            const auto info = run ({ KFUZZ_RENDER_PATH, "--plugin", bundle.getFullPathName(), "--info" });
            EXPECT_EQ (info.exitCode, 0) << info.output;
            EXPECT_TRUE (info.output.contains ("Kestrovan Fuzz")) << info.output;

            const auto in = writeTestWav (home.getChildFile ("in.wav"));
            const auto out = home.getChildFile ("out.wav");
            const auto rendered = run ({ KFUZZ_RENDER_PATH, "--plugin", bundle.getFullPathName(), "--in",
                                         in.getFullPathName(), "--out", out.getFullPathName(), "--set", "fuzz=0.8" });
            ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

            WavIo::Audio audio;
            juce::String error;
            ASSERT_TRUE (WavIo::read (out, audio, error)) << error;
            // As many samples out as went in, and the next check rules out a silent render.
            EXPECT_EQ (audio.samples.getNumSamples(), 4800);
            EXPECT_GT (audio.samples.getMagnitude (0, audio.samples.getNumSamples()), 0.01f);
            // Both files live in the home: left there, they would upset the later snapshot
            // comparison, and a second call would append to in.wav.
            in.deleteFile();
            out.deleteFile();
        }
    };
}

TEST_F (Install, IntoTheUsersHomeLoadsFromThereAndUninstallsToNothing)
{
    // Taken before the first install, this is the state both uninstalls below must lead back to.
    const auto before = snapshotOf (home);

    const auto installed = installScript (home, {});
    ASSERT_EQ (installed.exitCode, 0) << installed.output;

    const auto vst3 = home.getChildFile (".vst3/Kestrovan Fuzz.vst3");
    const auto lv2 = home.getChildFile (".lv2/Kestrovan Fuzz.lv2");
    const auto app = home.getChildFile (".local/bin/kestrovan-fuzz");
    // Comparing with the build tree shows that the script copied the binaries unaltered.
    EXPECT_TRUE (sameBytes (vst3.getChildFile ("Contents/x86_64-linux/Kestrovan Fuzz.so"),
                            built.getChildFile ("VST3/Kestrovan Fuzz.vst3/Contents/x86_64-linux/Kestrovan Fuzz.so")));
    EXPECT_TRUE (sameBytes (lv2.getChildFile ("manifest.ttl"), built.getChildFile ("LV2/Kestrovan Fuzz.lv2/manifest.ttl")));
    EXPECT_TRUE (sameBytes (app, built.getChildFile ("Standalone/Kestrovan Fuzz")));
    EXPECT_TRUE (isExecutable (app));
    EXPECT_TRUE (home.getChildFile (".local/share/doc/kestrovan-fuzz/LICENSE_FONT").existsAsFile());

    // The menu entry starts the installed app and names an icon that exists.
    const auto entry = home.getChildFile (".local/share/applications/kestrovan-fuzz.desktop").loadFileAsString();
    EXPECT_TRUE (entry.contains ("Exec=\"" + app.getFullPathName() + "\"")) << entry;
    EXPECT_TRUE (entry.contains ("\nIcon=kestrovan-fuzz\n")) << entry;
    const auto icon = juce::ImageFileFormat::loadFrom (home.getChildFile (".local/share/icons/hicolor/256x256/apps/kestrovan-fuzz.png"));
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getWidth(), 256);
    EXPECT_EQ (icon.getHeight(), 256);
    EXPECT_EQ (icon.getPixelAt (0, 0).getAlpha(), 0);                  // transparent around the logo
    EXPECT_GT (icon.getPixelAt (128, 128).getRed(), 200);              // the logo's red in the middle

    expectLoadsAndProcesses (vst3);
    expectLoadsAndProcesses (lv2);

    // A second install replaces the first; one uninstall then removes it all.
    ASSERT_EQ (installScript (home, {}).exitCode, 0);
    const auto removed = installScript (home, { "--uninstall" });
    EXPECT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_TRUE (snapshotOf (home) == before);

    // Nothing left: it says so, and that is no error.
    const auto again = installScript (home, { "--uninstall" });
    EXPECT_EQ (again.exitCode, 0) << again.output;
    EXPECT_TRUE (again.output.contains ("nothing to remove")) << again.output;
    EXPECT_TRUE (snapshotOf (home) == before);
}

TEST_F (Install, UnderAPrefixUsesTheSystemLayout)
{
    // None of stage, usr or local exists yet, so the install has to make all three and the
    // uninstall has to remove them again.
    const auto prefix = home.getChildFile ("stage/usr/local");
    const auto installed = installScript (home, { "--prefix", prefix.getFullPathName() });
    ASSERT_EQ (installed.exitCode, 0) << installed.output;

    expectLoadsAndProcesses (prefix.getChildFile ("lib/vst3/Kestrovan Fuzz.vst3"));
    expectLoadsAndProcesses (prefix.getChildFile ("lib/lv2/Kestrovan Fuzz.lv2"));
    EXPECT_TRUE (isExecutable (prefix.getChildFile ("bin/kestrovan-fuzz")));
    EXPECT_TRUE (prefix.getChildFile ("share/applications/kestrovan-fuzz.desktop").existsAsFile());
    EXPECT_FALSE (home.getChildFile (".lv2").exists()) << "nothing goes into the home";

    ASSERT_EQ (installScript (home, { "--prefix", prefix.getFullPathName(), "--uninstall" }).exitCode, 0);
    EXPECT_FALSE (home.getChildFile ("stage").exists()) << "the folders it made go too";
}

TEST_F (Install, UnderDestdirStagesTheFilesAndNamesTheirFinalPaths)
{
    const auto stage = home.getChildFile ("stage");
    // The machine may have its own copy under /usr, so the test compares with the state before the
    // install instead of demanding that no such file exists.
    const auto wasThere = juce::File ("/usr/bin/kestrovan-fuzz").exists();
    // The stage has a trailing slash here and none at the uninstall below; both spellings must
    // lead to the same files.
    const auto installed = installScript (home, { "--prefix", "/usr" }, { "DESTDIR=" + stage.getFullPathName() + "/" });
    ASSERT_EQ (installed.exitCode, 0) << installed.output;
    EXPECT_EQ (juce::File ("/usr/bin/kestrovan-fuzz").exists(), wasThere) << "nothing outside the stage";

    expectLoadsAndProcesses (stage.getChildFile ("usr/lib/vst3/Kestrovan Fuzz.vst3"));
    expectLoadsAndProcesses (stage.getChildFile ("usr/lib/lv2/Kestrovan Fuzz.lv2"));
    EXPECT_TRUE (isExecutable (stage.getChildFile ("usr/bin/kestrovan-fuzz")));

    // The menu entry and the manifest name where the files will be, not the stage.
    const auto entry = stage.getChildFile ("usr/share/applications/kestrovan-fuzz.desktop").loadFileAsString();
    EXPECT_TRUE (entry.contains ("\nExec=\"/usr/bin/kestrovan-fuzz\"\n")) << entry;
    const auto manifest = juce::StringArray::fromLines (
        stage.getChildFile ("usr/share/doc/kestrovan-fuzz/install-manifest").loadFileAsString().trim());
    // Keeps the loop below from passing on an empty or near-empty manifest.
    ASSERT_GT (manifest.size(), 10);

    for (const auto& line : manifest)
    {
        EXPECT_FALSE (line.contains (stage.getFullPathName())) << line;
        // A line is either "dir PATH" or a kind, a second field and PATH. Cutting at the first
        // space, twice for the longer form, turns "file ab12 /usr/lib/vst3/Kestrovan Fuzz.vst3"
        // into "/usr/lib/vst3/Kestrovan Fuzz.vst3"; the space inside the path survives.
        const auto path = line.startsWith ("dir ") ? line.fromFirstOccurrenceOf ("dir ", false, false)
                                                   : line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
        // The slash in the prefix matters: "/usrlocal" would pass a plain "/usr" test.
        EXPECT_TRUE (path == "/usr" || path.startsWith ("/usr/")) << line;
    }

    const auto removed = installScript (home, { "--prefix", "/usr", "--uninstall" }, { "DESTDIR=" + stage.getFullPathName() });
    EXPECT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_TRUE (snapshotOf (stage).empty()) << "the stage is left as it was made: empty";
}

TEST_F (Install, NeverReplacesAFileItDidNotPutThere)
{
    // A user's script sits exactly where the app would go, so the install must fail, name it and
    // leave the home alone.
    const auto own = home.getChildFile (".local/bin/kestrovan-fuzz");
    ASSERT_TRUE (own.replaceWithText ("#!/bin/sh\necho my own script\n"));
    const auto before = snapshotOf (home);

    const auto installed = installScript (home, {});
    EXPECT_NE (installed.exitCode, 0);
    EXPECT_TRUE (installed.output.contains (own.getFullPathName())) << installed.output;
    EXPECT_TRUE (snapshotOf (home) == before) << "it stops before changing anything";

    // Its own files from an earlier install are not in the way.
    ASSERT_TRUE (own.deleteFile());
    ASSERT_EQ (installScript (home, {}).exitCode, 0);
    const auto again = installScript (home, {});
    EXPECT_EQ (again.exitCode, 0) << again.output;
}

TEST_F (Install, UninstallKeepsAndNamesTheFilesChangedSinceAndRemovesTheRest)
{
    const auto before = snapshotOf (home);
    ASSERT_EQ (installScript (home, {}).exitCode, 0);

    const auto entry = home.getChildFile (".local/share/applications/kestrovan-fuzz.desktop");
    // One appended line is enough to make the entry differ from what was installed.
    ASSERT_TRUE (entry.appendText ("NoDisplay=true\n"));
    const auto edited = entry.loadFileAsString();

    const auto removed = installScript (home, { "--uninstall" });
    EXPECT_EQ (removed.exitCode, 0) << removed.output;
    EXPECT_TRUE (removed.output.contains (entry.getFullPathName())) << removed.output;
    EXPECT_EQ (entry.loadFileAsString(), edited);

    // All else is gone: what is left is the home as it was plus the edited entry and its folders.
    auto expected = before;

    // .local is not in this list because the fixture made it, so it is already in the earlier
    // snapshot.
    for (const auto* kept : { ".local/share", ".local/share/applications", ".local/share/applications/kestrovan-fuzz.desktop" })
        expected[juce::String (kept)] = {};

    auto after = snapshotOf (home);
    // The edited text was compared above, so its bytes are blanked on both sides and this
    // comparison is about which paths remain.
    after[".local/share/applications/kestrovan-fuzz.desktop"] = {};
    EXPECT_TRUE (after == expected);

    // A second uninstall finds nothing to do; a new install finds the kept entry in its way.
    const auto twice = installScript (home, { "--uninstall" });
    EXPECT_EQ (twice.exitCode, 0) << twice.output;
    EXPECT_TRUE (twice.output.contains ("nothing to remove")) << twice.output;

    // After the uninstall the kept entry counts as the user's own, so the install refuses to
    // overwrite it.
    const auto reinstall = installScript (home, {});
    EXPECT_NE (reinstall.exitCode, 0);
    EXPECT_TRUE (reinstall.output.contains (entry.getFullPathName())) << reinstall.output;
}

TEST_F (Install, TheManifestHoldsEveryInstalledFileWithItsChecksum)
{
    const auto before = snapshotOf (home);
    ASSERT_EQ (installScript (home, {}).exitCode, 0);
    const auto manifestFile = home.getChildFile (".local/share/doc/kestrovan-fuzz/install-manifest");

    // "file SUM PATH" lines, checked by sha256sum itself.
    juce::StringArray sums;
    juce::StringArray listed;

    for (const auto& line : juce::StringArray::fromLines (manifestFile.loadFileAsString().trim()))
    {
        if (! line.startsWith ("file "))
            continue;

        // Skips the five characters of "file ", leaving "SUM PATH".
        const auto rest = line.substring (5);
        // sha256sum expects two spaces between sum and path, so "ab12 /home/x" becomes "ab12
        // /home/x". Splitting at the first space keeps paths with spaces whole.
        sums.add (rest.upToFirstOccurrenceOf (" ", false, false) + "  " + rest.fromFirstOccurrenceOf (" ", false, false));
        listed.add (juce::File (rest.fromFirstOccurrenceOf (" ", false, false)).getRelativePathFrom (home));
    }

    // Written beside the home, not inside it, so it can't appear among the added files.
    const auto sumsFile = home.getSiblingFile (home.getFileName() + ".sums");
    ASSERT_TRUE (sumsFile.replaceWithText (sums.joinIntoString ("\n") + "\n"));
    // With --quiet, files that match print nothing, so the output shown on failure names the bad
    // ones.
    const auto checked = run ({ "sha256sum", "--quiet", "-c", sumsFile.getFullPathName() });
    sumsFile.deleteFile();
    EXPECT_EQ (checked.exitCode, 0) << checked.output;

    // Every new file but the manifest itself is listed, and nothing else.
    juce::StringArray added;

    for (const auto& [path, bytes] : snapshotOf (home))
        if (before.count (path) == 0 && ! home.getChildFile (path).isDirectory() && home.getChildFile (path) != manifestFile)
            added.add (path);

    // The manifest has its own order and the snapshot is in map order, so both are sorted alike
    // first. A path listed twice still fails, since the lists would differ in length.
    added.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed, added);
}

TEST_F (Install, UnderUmask077EverythingStaysReadableForEveryone)
{
    const auto prefix = home.getChildFile ("system");
    const auto installed = installScript (home, { "--prefix", prefix.getFullPathName() }, {}, "077");
    ASSERT_EQ (installed.exitCode, 0) << installed.output;

    int files = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (prefix, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto mode = modeOf (entry.getFile());
        // Under this umask, plain creation would give 0700 folders and 0600 files. The owner's
        // execute bit decides what a file should have: a program left at 0700 is expected to be
        // 0755 and fails.
        const auto expected = entry.isDirectory() || isExecutable (entry.getFile()) ? 0755 : 0644;
        EXPECT_EQ (mode, expected) << entry.getFile().getFullPathName();
        files += entry.isDirectory() ? 0 : 1;
    }

    EXPECT_GT (files, 10);
    // The iterator yields what is inside the prefix but not the prefix itself. The app is checked
    // by name because, without its execute bit, the loop would accept it at 0644.
    EXPECT_EQ (modeOf (prefix), 0755);
    EXPECT_EQ (modeOf (prefix.getChildFile ("bin/kestrovan-fuzz")), 0755);
}
