// Writes the demo clip: a guitar-like DI signal made by plucked-string
// (Karplus-Strong) synthesis, so the project ships no recording of anyone's.
#include "tools/demo/PluckedString.h"
#include "tools/render/WavIo.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kfuzz-make-demo OUT.wav" << std::endl;
        return 2;
    }

    juce::String error;
    if (! WavIo::writeFloat (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                             PluckedString::makeDemoClip(), 48000.0, error))
    {
        std::cerr << "kfuzz-make-demo: " << error << std::endl;
        return 1;
    }

    return 0;
}
