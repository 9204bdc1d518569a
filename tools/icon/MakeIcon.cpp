// Writes the desktop icon: the committed logo, centred on a transparent
// square, since icon themes expect square pictures and the logo is taller
// than wide. Usage: kfuzz-make-icon logo.png icon.png size
#include <juce_graphics/juce_graphics.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: kfuzz-make-icon LOGO.png ICON.png SIZE\n";
        return 2;
    }

    const juce::File logoFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File iconFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // Text that is no number reads as 0, so the range check below rejects it too.
    const auto size = juce::String (argv[3]).getIntValue();

    if (size < 16 || size > 1024)
    {
        std::cerr << "kfuzz-make-icon: the size must be between 16 and 1024\n";
        return 2;
    }

    const auto logo = juce::ImageFileFormat::loadFrom (logoFile);

    if (! logo.isValid())
    {
        std::cerr << "kfuzz-make-icon: cannot read " << logoFile.getFullPathName() << "\n";
        return 1;
    }

    // The true clears the image, so what the logo does not cover stays transparent.
    juce::Image icon (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());

    {
        juce::Graphics g (icon);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Keeps the proportions: a 512 x 1024 logo at size 256 is drawn 128 wide, with 64 clear
        // pixels on each side.
        g.drawImage (logo, icon.getBounds().toFloat(), juce::RectanglePlacement::centred);
    }

    iconFile.getParentDirectory().createDirectory();
    // The temporary file sits beside the target, so the folder has to exist first.
    juce::TemporaryFile temporary (iconFile);

    {
        // The inner scope closes the stream before the file is moved into place.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (icon, out))
        {
            std::cerr << "kfuzz-make-icon: cannot write " << iconFile.getFullPathName() << "\n";
            return 1;
        }
    }

    // The old icon is replaced only after a complete write, so a failed one leaves it as it was.
    return temporary.overwriteTargetFileWithTemporary() ? 0 : 1;
}
