/*
 * Renders the same plucked signal twice, once with settings changed partway and once with the
 * final settings held from the start, and compares their momentary loudness after the change. Both
 * renders use the same seed, so the input is identical and a difference comes from the history of
 * the settings. One test moves a single knob; the other drags a knob or makes a second change soon
 * after the first. The difference may reach 1 dB from 0.5 s to 1 s after the last change, and 0.5
 * dB from then on.
 */
#include "tests/support/LoudnessMeasures.h"
#include "tests/unit/PipelineHarness.h"
#include "dsp/fuzz/FuzzMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

// With auto gain on, moving an input EQ knob must not change how loud the
// plug-in is: the render with the move has to sound as loud as a render that
// had the new setting from the start, soon after the move and from then on.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

#if defined (__SANITIZE_ADDRESS__) || defined (KFUZZ_SANITIZE)
    constexpr bool shortRun = true;     // the sanitizers look for memory faults, not levels
#else
    constexpr bool shortRun = false;
#endif

    // Time for the estimator to settle before the move, and time watched after.
    constexpr double moveTime = 2.5;
    // After a single move, 1.5 s still leaves about half a second beyond the 1 s mark, so the
    // tighter limit is checked in the short run too.
    constexpr double watchedAfterMove = shortRun ? 1.5 : 3.5;
    // Rounded down to whole blocks: 120000 / 256 gives block 468, which starts at 2.496 s rather
    // than 2.5 s.
    constexpr int moveBlock = (int) (moveTime * rate) / blockSize;
    constexpr int numBlocks = (int) ((moveTime + watchedAfterMove) * rate) / blockSize;

    using LoudnessMeasures::MomentaryLoudness;

    struct FuzzSetting
    {
        FuzzMode mode;
        float fuzz;
    };

    struct Move
    {
        const char* parameter;
        float from, to;
    };

    struct Change
    {
        int block;
        const char* parameter;
        float value;
    };

    using Changes = std::vector<Change>;

    // Renders the plucked signal; each change is made before its block.
    juce::AudioBuffer<float> render (const FuzzSetting& setting, const Changes& changes, int blocks = numBlocks)
    {
        PipelineHarness harness;
        harness.set ("mode", (float) setting.mode);
        harness.set ("fuzz", setting.fuzz);

        // Changes for block 0 go in before prepare, so the render starts with them instead of
        // moving to them; the b > 0 test below keeps them from being sent again.
        for (const auto& change : changes)
            if (change.block == 0)
                harness.set (change.parameter, change.value);

        harness.prepare (rate, blockSize);
        auto buffer = makePluckedSignal (2, blocks * blockSize, rate);

        for (int b = 0; b < blocks; ++b)
        {
            for (const auto& change : changes)
                if (change.block == b && b > 0)
                    harness.set (change.parameter, change.value);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            harness.process (block);
        }

        return buffer;
    }

    juce::AudioBuffer<float> render (const FuzzSetting& setting, const char* parameter, float before, float after,
                                     int blocks = numBlocks)
    {
        return render (setting, { { 0, parameter, before }, { moveBlock, parameter, after } }, blocks);
    }

    // Largest momentary loudness difference from 0.5 s to 1 s after `since`
    // and from 1 s on.
    std::pair<double, double> largestDifferences (const MomentaryLoudness& a, const MomentaryLoudness& b, double since)
    {
        double early = 0.0, late = 0.0;

        // A loudness window spans the 400 ms before its end, so starting 0.5 s after the change
        // leaves out windows that still hold audio from before it. For a move at 2.496 s the first
        // window compared runs from 2.60 s to 3.00 s. The loop is bounded by a alone, so b has to
        // be at least as long.
        for (auto t = since + 0.5; t <= a.end(); t += 0.01)
        {
            auto& worst = t < since + 1.0 ? early : late;
            worst = std::max (worst, std::abs (a.at (t) - b.at (t)));
        }

        return { early, late };
    }

    const char* modeName (FuzzMode mode)
    {
        return mode == FuzzMode::Germanium ? "Germanium" : mode == FuzzMode::Silicon ? "Silicon" : "Tube";
    }
}

TEST (AutoGainInputEq, KnobMoveKeepsTheLoudnessOfTheNewSettingHeldThroughout)
{
    const FuzzSetting settings[] { { FuzzMode::Germanium, 0.3f }, { FuzzMode::Silicon, 0.5f }, { FuzzMode::Tube, 0.2f } };

    std::vector<Move> moves { { "inLevel", 0.0f, 12.0f }, { "inLevel", 0.0f, -12.0f }, { "inMidGain", 0.0f, 12.0f } };

    // The full run makes ten moves at three fuzz settings with two renders each, 60 renders in
    // all; the short run makes 18.
    if (! shortRun)
    {
        moves.insert (moves.end(), { { "inLevel", 12.0f, 0.0f }, { "inLevel", -12.0f, 0.0f }, { "inMidGain", 12.0f, 0.0f },
                                     { "inLowGain", 0.0f, 12.0f }, { "inLowGain", 0.0f, -12.0f },
                                     { "inHighGain", 0.0f, 12.0f }, { "inHighGain", 0.0f, -12.0f } });
    }

    const auto moveStart = moveBlock * blockSize / rate;

    for (const auto& setting : settings)
    {
        for (const auto& move : moves)
        {
            SCOPED_TRACE (juce::String (modeName (setting.mode)) + " at fuzz " + juce::String (setting.fuzz) + ", "
                          + move.parameter + " " + juce::String (move.from) + " to " + juce::String (move.to) + " dB");

            const MomentaryLoudness moved (render (setting, move.parameter, move.from, move.to));
            const MomentaryLoudness held (render (setting, move.parameter, move.to, move.to));
            const auto [early, late] = largestDifferences (moved, held, moveStart);

            EXPECT_LE (early, 1.0) << "from 0.5 s to 1 s after the move";
            EXPECT_LE (late, 0.5) << "from 1 s after the move on";
        }
    }
}

TEST (AutoGainInputEq, DragsAndChangesDuringAMoveEndAsLoudAsTheFinalSettingHeldThroughout)
{
    // A knob dragged over half a second, one block at a time.
    Changes drag;
    const auto dragBlocks = (int) (0.5 * rate) / blockSize;

    // dragBlocks is 93, so the inclusive loop makes 94 settings about 0.13 dB apart, and the last
    // lands on 12 dB at block 561.
    for (int b = 0; b <= dragBlocks; ++b)
        drag.push_back ({ moveBlock + b, "inLevel", 12.0f * (float) b / (float) dragBlocks });

    const auto soonAfter = moveBlock + (int) (0.06 * rate) / blockSize;
    const auto later = moveBlock + (int) (0.3 * rate) / blockSize;

    struct Case
    {
        const char* what;
        FuzzSetting setting;
        Changes changes, final;
    };

    // The final list of a case has to end on the same parameter values as its changes, or the two
    // renders would not be comparable. The second case therefore holds inMidGain at +12 dB even
    // with the EQ off.
    const Case cases[] {
        { "inLevel dragged from 0 to +12 dB", { FuzzMode::Tube, 0.2f }, drag, { { 0, "inLevel", 12.0f } } },
        { "inMidGain to +12 dB, EQ switched off 60 ms later", { FuzzMode::Germanium, 0.3f },
          { { moveBlock, "inMidGain", 12.0f }, { soonAfter, "inEqOn", 0.0f } },
          { { 0, "inMidGain", 12.0f }, { 0, "inEqOn", 0.0f } } },
        { "inLowGain +12 to -12 dB, tone turned 0.3 s later", { FuzzMode::Silicon, 0.5f },
          { { 0, "inLowGain", 12.0f }, { moveBlock, "inLowGain", -12.0f }, { later, "tone", 0.9f } },
          { { 0, "inLowGain", -12.0f }, { 0, "tone", 0.9f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto lastBlock = 0;

        // The limits count from the last change, so the drag is judged from block 561, where it
        // ends, and not from block 468, where it begins.
        for (const auto& change : c.changes)
            lastBlock = std::max (lastBlock, change.block);

        const MomentaryLoudness changed (render (c.setting, c.changes));
        const MomentaryLoudness held (render (c.setting, c.final));
        const auto [early, late] = largestDifferences (changed, held, lastBlock * blockSize / rate);

        EXPECT_LE (early, 1.0) << "from 0.5 s to 1 s after the last change";
        EXPECT_LE (late, 0.5) << "from 1 s after the last change on";
    }
}
