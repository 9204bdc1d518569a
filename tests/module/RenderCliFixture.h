/*
 * Starts command lines as child processes and gives tests the files to feed them and the means to
 * judge what comes out. A typical test derives from Folder, writes a WAV into its scratch folder,
 * passes its path to render, checks the Run that comes back, then reads the output file and
 * compares samples. Each test has its own fixture object and so its own folder, which is made in
 * SetUp and deleted in TearDown.
 */
#pragma once

#include "tools/render/WavIo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Runs the built kfuzz-render as a user does, in a scratch folder.
namespace RenderCliFixture
{
    struct Run
    {
        // Stays -1 when the process could not be started, so a check for exit code 0 fails then
        // too.
        int exitCode = -1;
        juce::String output;
    };

    // Any command line, its output and exit code.
    inline Run runCommand (const juce::StringArray& commandLine)
    {
        juce::ChildProcess process;
        Run run;

        if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;

        // Reading comes before waiting: a child that fills the output pipe would block until
        // someone reads it, and the wait would then run to its two-minute limit.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    inline Run render (juce::StringArray args)
    {
        // The list is taken by value, so the program path goes in front of a copy and the caller's
        // arguments stay as they were.
        args.insert (0, KFUZZ_RENDER_PATH);
        return runCommand (args);
    }

    inline juce::String vst3() { return KFUZZ_VST3_PATH; }
    inline juce::String lv2()  { return KFUZZ_LV2_PATH; }

    inline void expectOneLineError (const Run& run, const juce::String& fragment)
    {
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (fragment)) << run.output;
        EXPECT_TRUE (run.output.startsWith ("kfuzz-render: ")) << run.output;
        // The trim drops the final newline, so "kfuzz-render: no file\n" counts as one line.
        // Output that includes the usage text may have more.
        EXPECT_FALSE (run.output.trim().containsChar ('\n') && ! run.output.contains ("usage:")) << run.output;
    }

    struct Folder : ::testing::Test
    {
        // Supplies an unused name; the folder itself is made in SetUp.
        juce::TemporaryFile folderName;
        juce::File folder;

        void SetUp() override
        {
            folder = folderName.getFile();
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
        {
            auto target = file (name);
            EXPECT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
            return target;
        }

        // A WAV written by JUCE's writer, in the given integer or float format.
        juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits) const
        {
            auto target = file (name);
            target.deleteFile();   // a FileOutputStream appends to what is there
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
            EXPECT_NE (writer, nullptr);
            // The writer has owned the stream since it was created, so the unique_ptr must let go
            // or the stream would be deleted twice. The writer goes out of scope on return, which
            // completes the file before the caller sees it.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            return target;
        }

        // A tone with a little noise, different per channel.
        static juce::AudioBuffer<float> testSignal (int channels, int samples)
        {
            juce::AudioBuffer<float> audio (channels, samples);
            // The fixed seed gives the same noise on each call, so two calls of equal shape return
            // identical audio.
            juce::Random random (11);

            // Channel 0 advances 0.01 radians a sample and channel 1 advances 0.02, so swapped
            // channels show up. The peak stays below 0.6 + 0.025 = 0.625, clear of clipping in
            // integer formats.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    audio.setSample (c, i, 0.6f * std::sin (0.01f * (float) i * (float) (c + 1))
                                               + 0.05f * (random.nextFloat() - 0.5f));

            return audio;
        }

        juce::File writeWav (const juce::String& name, int channels, double rate, int bits, int samples = 9000) const
        {
            return writeWav (name, testSignal (channels, samples), rate, bits);
        }

        static WavIo::Audio read (const juce::File& f)
        {
            WavIo::Audio audio;
            juce::String error;
            EXPECT_TRUE (WavIo::read (f, audio, error)) << error;
            return audio;
        }

        // No stray temporary files left beside the outputs.
        int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFiles, "*"); }
    };

    // Largest difference between two renders of the same shape, or infinity.
    inline float maxDifference (const WavIo::Audio& a, const WavIo::Audio& b)
    {
        // Infinity fails any finite tolerance, and leaving here keeps the loops below from reading
        // past the smaller buffer.
        if (a.samples.getNumChannels() != b.samples.getNumChannels()
            || a.samples.getNumSamples() != b.samples.getNumSamples())
            return std::numeric_limits<float>::infinity();

        float worst = 0.0f;

        for (int c = 0; c < a.samples.getNumChannels(); ++c)
            for (int i = 0; i < a.samples.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.samples.getSample (c, i) - b.samples.getSample (c, i)));

        return worst;
    }
}
