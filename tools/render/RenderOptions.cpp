/*
 * Turns the command line into the settings of one run and chooses a single action for it. parse
 * walks the arguments once, storing values and noting flags, and picks the action after the loop,
 * so the order of options does not affect that choice. The first bad argument ends parsing with a
 * message, and fields set before it keep their new values. Parameter values are kept as text here,
 * because their ranges and words are known once the plug-in is loaded.
 */
#include "tools/render/RenderOptions.h"
#include "tools/render/StrictNumber.h"

namespace
{
    juce::File fileArgument (const juce::String& path)
    {
        // A relative path is taken from the working directory, while an absolute one replaces it.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // ID=VALUE, split at the first "=": the value's own forms are checked
    // against the plug-in once it is loaded.
    bool splitSetting (const juce::String& option, const juce::String& text, juce::String& id, juce::String& value,
                       juce::String& errorMessage)
    {
        // The ID is trimmed but the value is kept as typed. "fuzz = 0.85" gives "fuzz" and "
        // 0.85", and "a=b=c" gives "a" and "b=c".
        id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        value = text.fromFirstOccurrenceOf ("=", false, false);

        // The "=" needs its own test: without one, the ID would be the whole text and would look
        // valid. An empty value passes here and is left to the later check against the plug-in.
        if (! text.contains ("=") || id.isEmpty())
        {
            errorMessage = option + " needs ID=VALUE, not " + text;
            return false;
        }

        return true;
    }
}

juce::String RenderOptions::usage()
{
    // The limits, defaults and option words in this text are written out by hand, so a change to
    // them in parse needs the same change here.
    return "usage: kfuzz-render [--plugin PATH] --in FILE --out FILE [--block N] [--no-compensate]\n"
           "                    [--set ID=VALUE ...] [--at SECONDS ID=VALUE ...] [--state FILE] [--save-state FILE]\n"
           "                    [--quality standard|high]\n"
           "       kfuzz-render [--plugin PATH] --info\n"
           "       kfuzz-render [--plugin PATH] --list-params\n"
           "       kfuzz-render [--plugin PATH] --screenshot FILE.png [--scale S] [--open-eq in|out|both]\n"
           "                    [--set ID=VALUE ...] [--state FILE]\n"
           "Renders WAV audio through a built Kestrovan Fuzz bundle (.vst3 or .lv2), loaded as a host loads it.\n"
           "\n"
           "--plugin       the bundle; the default is this build's VST3\n"
           "--in, --out    WAV or RF64 in (8/16/24/32-bit integer or 32/64-bit float, mono or stereo; a damaged\n"
           "               file is refused), 32-bit float WAV out at the input's rate and channel count\n"
           "--block N      block size, 1 to 65536 (default 512)\n"
           "--no-compensate  keep the plug-in's latency at the start instead of dropping it\n"
           "--set ID=VALUE sets a parameter before the render (IDs as --list-params shows them). VALUE is\n"
           "               a plain number in the parameter's real units (fuzz=0.85, gate=-60, mode=2), a choice\n"
           "               or switch word in any case (mode=Tube, autogain=off), or, through the VST3, a\n"
           "               number with a unit the plug-in shows or a word it shows (inHighFreq=2.5k,\n"
           "               gateRelease=0.5 s, gate=off). A number is the whole text and finite: \"1,5\",\n"
           "               \"0x10\" or \"nan\" are refused. A number outside the parameter's range is refused\n"
           "               (never clamped); a unit text is read, and clamped, by the plug-in. A refusal says\n"
           "               what the parameter takes.\n"
           "--at SECONDS ID=VALUE  changes a parameter while the audio runs, as a host's automation does\n"
           "               (VALUE as for --set): sent with the block that holds that time of the input,\n"
           "               so it takes effect at that block's start. Repeatable; changes at one time\n"
           "               apply in the given order.\n"
           "--quality Q    the fuzz's quality, standard (4x oversampling, the default) or high\n"
           "               (16x, the curves anti-aliased), applied after --state\n"
           "--state FILE   restores a state saved by --save-state (the plug-in's own state, the same\n"
           "               for both formats) or, for an LV2, an LV2 host's state text of this plug-in\n"
           "--save-state FILE  writes the plug-in's state after the render\n"
           "--info         identity, latency (an LV2's from its latency port) and the bus layouts\n"
           "--list-params  index, ID, name, default, default text, label, minimum, maximum\n"
           "Through the LV2, bypass is the host's bypass (lv2:enabled), as in an LV2 host.\n";
}

bool RenderOptions::parse (const juce::StringArray& args, const juce::File& defaultPlugin, juce::String& errorMessage)
{
    // Set before the loop so that --plugin can replace it. The other fields are not reset, and
    // settings and automation are appended to, so parse expects a fresh object.
    plugin = defaultPlugin;
    bool wantsInfo = false, wantsList = false, wantsHelp = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Steps i past the value, so the loop does not read it again as an option. The next
        // argument is taken whatever it looks like: after "--in", even "--out" becomes a file
        // name. arg still refers to the option itself, which keeps the message right.
        auto next = [&] (juce::String& value) {
            if (i + 1 >= args.size())
            {
                errorMessage = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };

        juce::String value;

        // When an option that holds a single value is repeated, the last one wins.
        if (arg == "--help" || arg == "-h")                wantsHelp = true;
        else if (arg == "--info")                          wantsInfo = true;
        else if (arg == "--list-params")                   wantsList = true;
        else if (arg == "--no-compensate")                 compensate = false;
        else if (arg == "--plugin")      { if (! next (value)) return false; plugin = fileArgument (value); }
        else if (arg == "--in")          { if (! next (value)) return false; input = fileArgument (value); }
        else if (arg == "--out")         { if (! next (value)) return false; output = fileArgument (value); }
        else if (arg == "--state")       { if (! next (value)) return false; stateIn = fileArgument (value); }
        else if (arg == "--save-state")  { if (! next (value)) return false; stateOut = fileArgument (value); }
        else if (arg == "--screenshot")  { if (! next (value)) return false; screenshot = fileArgument (value); }
        else if (arg == "--block")
        {
            if (! next (value)) return false;
            // getIntValue reads "12a" as 12, so the text is checked as well as the number. The
            // five-character limit keeps the value at 99999 or less, which cannot overflow an int.
            // Leading zeros are accepted within that length, so "00512" means 512.
            blockSize = value.getIntValue();

            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 5
                || blockSize < 1 || blockSize > 65536)
            {
                errorMessage = "--block needs a whole number from 1 to 65536, not " + value;
                return false;
            }
        }
        else if (arg == "--scale")
        {
            if (! next (value)) return false;
            // Text that is not a number becomes 0, which the range test refuses. The test is
            // written as a negated "inside the range" so that a NaN would fail it too.
            scale = StrictNumber::parse (value).value_or (0.0);

            if (! (scale > 0.0 && scale <= 8.0))
            {
                errorMessage = "--scale needs a number above 0 and up to 8, not " + value;
                return false;
            }
        }
        else if (arg == "--quality")
        {
            if (! next (value)) return false;
            // Stored in lower case, so "HIGH" is accepted and later code can compare against
            // "high" directly.
            quality = value.toLowerCase();

            if (quality != "standard" && quality != "high")
            {
                errorMessage = "--quality takes standard or high, not " + value;
                return false;
            }
        }
        else if (arg == "--open-eq")
        {
            if (! next (value)) return false;
            // Both flags are assigned each time, so a second --open-eq replaces the first instead
            // of adding to it. The words must be in lower case.
            openInputEq = value == "in" || value == "both";
            openOutputEq = value == "out" || value == "both";

            if (! openInputEq && ! openOutputEq)
            {
                errorMessage = "--open-eq takes in, out or both, not " + value;
                return false;
            }
        }
        else if (arg == "--set")
        {
            juce::String id, setting;
            // splitSetting runs after next has filled value, and the || stops at the first
            // failure, whose message is already set.
            if (! next (value) || ! splitSetting (arg, value, id, setting, errorMessage)) return false;
            // Settings are kept in the order given, including several for the same ID.
            settings.emplace_back (id, setting);
        }
        else if (arg == "--at")
        {
            juce::String time, setting;
            Change change;

            // Checks for both arguments at once, so the two next calls below cannot fail and their
            // results need no test.
            if (i + 2 >= args.size())
            {
                errorMessage = "--at needs SECONDS ID=VALUE";
                return false;
            }

            next (time);
            next (setting);

            const auto seconds = StrictNumber::parse (time);

            // Zero is allowed and means the start of the input. An unreadable time and a negative
            // one share the same message.
            if (! seconds || *seconds < 0.0)
            {
                errorMessage = "--at needs a time in seconds from 0 on (a plain number), not " + time;
                return false;
            }

            if (! splitSetting (arg, setting, change.id, change.value, errorMessage)) return false;
            change.seconds = *seconds;
            // Changes are stored in command-line order and are not sorted by time here, so code
            // that plays them must not assume rising times.
            automation.push_back (change);
        }
        else
        {
            errorMessage = "unknown option: " + arg;
            return false;
        }
    }

    // The order of these tests is the precedence: help, info, parameter list, screenshot, then
    // render. "--info --in a.wav --out b.wav" therefore shows the information and renders nothing.
    // Help is chosen here too, so a bad option elsewhere on the line is reported instead of the
    // usage text.
    if (wantsHelp)
        action = Action::help;
    else if (wantsInfo)
        action = Action::info;
    else if (wantsList)
        action = Action::listParams;
    else if (screenshot != juce::File())
    {
        // Checked after the loop because --at may stand before or after --screenshot.
        if (! automation.empty())
        {
            errorMessage = "--at needs a render (--in and --out), a screenshot has no time";
            return false;
        }
        action = Action::screenshot;
    }
    else if (input != juce::File() || output != juce::File())
    {
        // Either file alone is enough to show that a render was meant, so the message names the
        // missing pair instead of saying there is nothing to do.
        if (input == juce::File() || output == juce::File())
        {
            errorMessage = "rendering needs both --in and --out";
            return false;
        }
        action = Action::render;
    }
    else
    {
        // Reached when no option named an action, for example with --plugin or --set alone, or
        // with no arguments.
        errorMessage = "nothing to do";
        return false;
    }

    return true;
}
