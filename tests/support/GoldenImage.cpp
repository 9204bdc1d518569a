/*
 * Decides whether a rendered picture still looks like its stored golden, and leaves pictures
 * behind to explain a failure. check is the entry point: it either rewrites the golden or loads
 * it, passes both pictures to compare, and on failure writes the actual picture and, where the
 * sizes agree, a difference picture. Counting and drawing share channelDistance and the same
 * tolerance, so the red pixels are the ones that were counted.
 */
#include "tests/support/GoldenImage.h"

namespace GoldenImage
{
    namespace
    {
        // The largest single channel difference, not the sum; alpha is ignored. (10, 20, 30)
        // against (10, 50, 25) gives 30, which is above the tolerance of 24.
        int channelDistance (juce::Colour a, juce::Colour b)
        {
            return juce::jmax (std::abs (a.getRed() - b.getRed()),
                               std::abs (a.getGreen() - b.getGreen()),
                               std::abs (a.getBlue() - b.getBlue()));
        }

        // Pictures are compared as what they show on an opaque screen.
        juce::Image opaque (const juce::Image& image)
        {
            return image.convertedToFormat (juce::Image::RGB);
        }

        // Reads both pictures at the same coordinates over the golden's size, so they must be
        // equally large; check makes sure of that before the call.
        juce::Image differencePicture (const juce::Image& actual, const juce::Image& expected)
        {
            // Not cleared, because the loop writes every pixel.
            juce::Image result (juce::Image::RGB, expected.getWidth(), expected.getHeight(), false);
            const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < expected.getHeight(); ++y)
                for (int x = 0; x < expected.getWidth(); ++x)
                {
                    const auto golden = e.getPixelColour (x, y);
                    const auto differs = channelDistance (a.getPixelColour (x, y), golden) > channelTolerance;
                    out.setPixelColour (x, y, differs ? juce::Colours::red
                                                      : golden.interpolatedWith (juce::Colours::white, 0.8f));
                }

            return result;
        }
    }

    juce::File getGoldenFolder()
    {
        return juce::File (KFUZZ_GOLDEN_DIR);
    }

    juce::File getFailureFolder()
    {
        return juce::File (KFUZZ_GOLDEN_FAILURE_DIR);
    }

    bool isUpdating()
    {
        // Only the exact value "1" turns updating on; an unset variable counts as off.
        return juce::SystemStats::getEnvironmentVariable ("KFUZZ_UPDATE_GOLDENS", {}) == "1";
    }

    juce::Image loadPng (const juce::File& file)
    {
        juce::FileInputStream in (file);

        // A file that cannot be opened gives an invalid image, which callers must test with
        // isValid.
        if (! in.openedOk())
            return {};

        return juce::PNGImageFormat().decodeImage (in);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // juce::FileOutputStream appends to an existing file, so without this the new PNG would
        // follow the old bytes and the old picture would still be read.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // A missing picture or a different size returns early with matches still false and no pixels
    // counted; otherwise the count decides.
    Result compare (const juce::Image& actualImage, const juce::Image& expectedImage)
    {
        Result result;

        if (! actualImage.isValid() || ! expectedImage.isValid())
        {
            result.message = "a picture is missing";
            return result;
        }

        if (actualImage.getBounds() != expectedImage.getBounds())
        {
            result.message = "size " + juce::String (actualImage.getWidth()) + " x " + juce::String (actualImage.getHeight())
                           + ", golden " + juce::String (expectedImage.getWidth()) + " x "
                           + juce::String (expectedImage.getHeight());
            return result;
        }

        const auto actual = opaque (actualImage);
        const auto expected = opaque (expectedImage);
        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (channelDistance (a.getPixelColour (x, y), e.getPixelColour (x, y)) > channelTolerance)
                    ++result.differingPixels;

        // Integer division rounds down: 800 x 600 allows 480000 / 20000 = 24 pixels, while 100 x
        // 100 allows none and must match throughout.
        result.allowedPixels = expected.getWidth() * expected.getHeight() / pixelsPerAllowedDifference;
        result.matches = result.differingPixels <= result.allowedPixels;

        if (! result.matches)
            result.message = juce::String (result.differingPixels) + " pixels differ by more than "
                           + juce::String (channelTolerance) + " (" + juce::String (result.allowedPixels) + " allowed)";

        return result;
    }

    Result check (const juce::Image& actual, const juce::String& name)
    {
        const auto goldenFile = getGoldenFolder().getChildFile (name + ".png");

        // Returns before any comparison, so in this mode only a failed write can make the check
        // fail.
        if (isUpdating())
        {
            Result written;
            // Stored without alpha, the same form compare gives both pictures.
            written.matches = writePng (opaque (actual), goldenFile);
            written.message = written.matches ? juce::String() : "cannot write " + goldenFile.getFullPathName();
            return written;
        }

        const auto golden = loadPng (goldenFile);
        // Without a golden the default Result is used, which already counts as a mismatch.
        auto result = golden.isValid() ? compare (actual, golden) : Result {};

        if (! golden.isValid())
            result.message = "no golden " + goldenFile.getFullPathName()
                           + " (make it with scripts/update-goldens.sh)";

        if (! result.matches)
        {
            const auto folder = getFailureFolder();
            // Written even when there is no golden, so a new picture can be looked at before it is
            // accepted.
            writePng (opaque (actual), folder.getChildFile (name + ".actual.png"));

            // A difference picture needs two pictures of equal size; otherwise only the actual one
            // is written.
            if (golden.isValid() && golden.getBounds() == actual.getBounds())
                writePng (differencePicture (opaque (actual), opaque (golden)), folder.getChildFile (name + ".diff.png"));

            // Appended, so the reason set above stays at the front of the message.
            result.message << "; see " << folder.getChildFile (name + ".actual.png").getFullPathName();
        }

        return result;
    }
}
