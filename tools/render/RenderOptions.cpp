#include "tools/render/RenderOptions.h"

namespace
{
    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
}

juce::String RenderOptions::usage()
{
    return "usage: kfuzz-render [--plugin PATH] --in FILE --out FILE [--block N] [--no-compensate]\n"
           "                    [--set ID=VALUE ...] [--state FILE] [--save-state FILE]\n"
           "       kfuzz-render [--plugin PATH] --info\n"
           "       kfuzz-render [--plugin PATH] --list-params\n"
           "       kfuzz-render [--plugin PATH] --screenshot FILE.png [--scale S] [--open-eq in|out|both]\n"
           "                    [--set ID=VALUE ...] [--state FILE]\n"
           "Renders WAV audio through a built Kestrovan Fuzz bundle (.vst3 or .lv2), loaded as a host loads it.\n"
           "--set takes a number in the parameter's real units or a text the parameter reads (gate=off).\n";
}

bool RenderOptions::parse (const juce::StringArray& args, const juce::File& defaultPlugin, juce::String& errorMessage)
{
    plugin = defaultPlugin;
    bool wantsInfo = false, wantsList = false, wantsHelp = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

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
            blockSize = value.getIntValue();

            if (! value.trim().containsOnly ("0123456789") || blockSize < 1 || blockSize > 65536)
            {
                errorMessage = "--block needs a whole number from 1 to 65536, not " + value;
                return false;
            }
        }
        else if (arg == "--scale")
        {
            if (! next (value)) return false;
            scale = value.getDoubleValue();

            if (! (scale > 0.0 && scale <= 8.0))
            {
                errorMessage = "--scale needs a number above 0, not " + value;
                return false;
            }
        }
        else if (arg == "--open-eq")
        {
            if (! next (value)) return false;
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
            if (! next (value)) return false;
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();

            if (! value.contains ("=") || id.isEmpty())
            {
                errorMessage = "--set needs ID=VALUE, not " + value;
                return false;
            }

            settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            errorMessage = "unknown option: " + arg;
            return false;
        }
    }

    if (wantsHelp)
        action = Action::help;
    else if (wantsInfo)
        action = Action::info;
    else if (wantsList)
        action = Action::listParams;
    else if (screenshot != juce::File())
        action = Action::screenshot;
    else if (input != juce::File() || output != juce::File())
    {
        if (input == juce::File() || output == juce::File())
        {
            errorMessage = "rendering needs both --in and --out";
            return false;
        }
        action = Action::render;
    }
    else
    {
        errorMessage = "nothing to do";
        return false;
    }

    return true;
}
