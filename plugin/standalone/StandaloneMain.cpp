// The standalone app's entry point: the command line and the display are
// checked before JUCE starts, so --help and --version work anywhere and a
// session without a display gets one line and exit code 1 at once.
#include "plugin/standalone/StandaloneApp.h"

#include <dlfcn.h>

#include <cstring>
#include <iostream>

namespace
{
    const char* const usage =
        "Usage: kestrovan-fuzz [--help] [--version]\n"
        "\n"
        JucePlugin_Name " " JucePlugin_VersionString ", a guitar fuzz, as a standalone app. It plays through\n"
        "the audio device chosen under Options (ALSA or JACK; PipeWire through its JACK\n"
        "or ALSA support) and keeps its settings in ~/.config/" JucePlugin_Name ".settings.\n"
        "\n"
        "  --help     show this text and exit\n"
        "  --version  show the version and exit\n";

    // Why no window can be shown, or empty when the X server answers. JUCE
    // loads libX11 at run time too, so the app links no X library.
    juce::String findDisplayProblem()
    {
        const auto* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return "no display to show the window on (DISPLAY is not set); run it in an X11 or XWayland session";

        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return "cannot load libX11.so.6, which the window needs";

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay == nullptr || closeDisplay == nullptr)
            return "libX11.so.6 lacks XOpenDisplay";

        auto* display = openDisplay (name);

        if (display == nullptr)
            return "cannot open the display \"" + juce::String (name) + "\"";

        closeDisplay (display);
        return {};
    }
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::cout << usage;
            return 0;
        }

        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::cout << JucePlugin_Name " " JucePlugin_VersionString << std::endl;
            return 0;
        }

        std::cerr << "kestrovan-fuzz: unknown option " << argv[i] << "\n" << usage;
        return 2;
    }

    if (const auto problem = findDisplayProblem(); problem.isNotEmpty())
    {
        std::cerr << JucePlugin_Name ": " << problem << std::endl;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
