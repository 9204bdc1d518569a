/*
 * Renders a component to an image, lays it over a background colour unless that is fully
 * transparent, and saves it as a PNG. writeSnapshot joins these steps; writeSnapshots runs it at
 * scales 2 and 1, then renders once more at scale 1, so the returned image is not read back from
 * disk.
 */
#include "tests/gui/support/ComponentSnapshot.h"

namespace ComponentSnapshot
{
    juce::Image snapshotComponent (juce::Component& component, float scale)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }

    juce::File getSnapshotDirectory()
    {
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KFUZZ_SNAPSHOT_DIR", {});

        // An empty variable counts as unset. A relative path is taken from the working directory,
        // while getChildFile keeps an absolute one as it is.
        if (fromEnvironment.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (fromEnvironment);

       #ifdef KFUZZ_SNAPSHOT_DIR
        return juce::File (KFUZZ_SNAPSHOT_DIR);
       #else
        return juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
       #endif
    }

    static juce::Image overBackground (const juce::Image& image, juce::Colour background)
    {
        if (background.isTransparent())
            return image;

        juce::Image result (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (result);
        g.fillAll (background);
        g.drawImageAt (image, 0, 0);
        return result;
    }

    juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale,
                              juce::Colour background)
    {
        const auto folder = getSnapshotDirectory();
        folder.createDirectory();

        const auto file = folder.getChildFile (name + "@" + juce::String (juce::roundToInt (scale)) + "x.png");
        // FileOutputStream appends to an existing file, so an old PNG left here would stay in
        // front of the new one.
        file.deleteFile();

        const auto image = overBackground (snapshotComponent (component, scale), background);
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (out.openedOk())
            png.writeImageToStream (image, out);

        return file;
    }

    juce::Image writeSnapshots (juce::Component& component, const juce::String& name, juce::Colour background)
    {
        writeSnapshot (component, name, 2.0f, background);
        writeSnapshot (component, name, 1.0f, background);
        return overBackground (snapshotComponent (component, 1.0f), background);
    }

    juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
    {
        // x = 10.6 at scale 2 gives 21.2, so pixel 21. floor keeps -0.3 outside the image at -1,
        // where a plain cast would give 0.
        return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
    }
}
