/*
 * Produces a PNG of a plug-in's editor. The requested scale and panel flags are first written into
 * the plug-in's state, because the editor is created afterwards and should open with them. If an X
 * display can be opened, the editor goes on the desktop, the message loop runs for a fixed time
 * and the window's pixels are read back from the server; without one, the component is rendered in
 * process instead. Both paths yield a JUCE image, which is encoded and committed only after the
 * editor has been destroyed. A failing step returns false with a message.
 */
#include "tools/render/Screenshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/render/PluginState.h"
#include "tools/render/XErrorGuard.h"

#include <dlfcn.h>

// Xlib's types only; the calls are looked up at run time as JUCE does, so the
// tool links no X11 library of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // How long the editor gets to open, run its settling period and paint.
    constexpr int settleMilliseconds = 1200;

    // Takes the plug-in's current blob, changes three attributes in its XML and hands the whole
    // blob back, so the other settings stay as they were. It has to run before the editor is
    // created.
    bool editState (juce::AudioPluginInstance& plugin, double scale, bool openInputEq, bool openOutputEq,
                    juce::String& errorMessage)
    {
        const auto blob = PluginState::pluginBlob (plugin);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

        // getXmlFromBinary gives null for a blob that is not JUCE's binary XML. Stopping here,
        // before anything is set, leaves the plug-in's state untouched.
        if (xml == nullptr || ! xml->hasTagName ("PARAMS"))
        {
            errorMessage = "the plug-in's state is not one whose editor settings this tool can set";
            return false;
        }

        xml->setAttribute ("uiScale", scale);
        xml->setAttribute ("inputEqOpen", openInputEq ? 1 : 0);
        xml->setAttribute ("outputEqOpen", openOutputEq ? 1 : 0);

        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        PluginState::setPluginBlob (plugin, edited);
        return true;
    }

    // Reads back what the X server shows in a window, child windows included:
    // a hosted editor draws into a window of its own inside the host's.
    class XWindowGrabber
    {
    public:
        // Every failure here leaves display null, which isAvailable() reports, so the caller can
        // fall back without handling an error.
        XWindowGrabber()
        {
            library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
            getAttributes = reinterpret_cast<decltype (getAttributes)> (dlsym (library, "XGetWindowAttributes"));
            getImage = reinterpret_cast<decltype (getImage)> (dlsym (library, "XGetImage"));
            destroyImage = reinterpret_cast<decltype (destroyImage)> (dlsym (library, "XDestroyImage"));
            sync = reinterpret_cast<decltype (sync)> (dlsym (library, "XSync"));

            // The display is opened only when all six functions were found. A non-null display
            // therefore means that each function pointer can be called, and grab() and the
            // destructor rely on that.
            if (openDisplay != nullptr && closeDisplay != nullptr && getAttributes != nullptr
                && getImage != nullptr && destroyImage != nullptr && sync != nullptr)
                display = openDisplay (nullptr);
        }

        // The order matters: the display is closed while the library is still loaded, since
        // closeDisplay points into it.
        ~XWindowGrabber()
        {
            if (display != nullptr)
            {
                sync (display, False);
                closeDisplay (display);
            }

            if (library != nullptr)
                dlclose (library);
        }

        bool isAvailable() const { return display != nullptr; }

        // Call only when isAvailable() is true. Returns an invalid image and sets the message on
        // failure.
        juce::Image grab (Window window, juce::String& errorMessage)
        {
            sync (display, False);
            XWindowAttributes attributes {};

            // XGetWindowAttributes returns 0 on failure. IsViewable also requires every ancestor
            // window to be mapped, and XGetImage needs a viewable window.
            if (getAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            {
                errorMessage = "the editor window is not shown on the X screen";
                return {};
            }

            // For a window, XGetImage requires the whole rectangle to lie within the screen, so an
            // editor larger than the screen ends in the null case below.
            auto* image = getImage (display, window, 0, 0, (unsigned int) attributes.width,
                                    (unsigned int) attributes.height, AllPlanes, ZPixmap);

            if (image == nullptr)
            {
                errorMessage = "the editor window (" + juce::String (attributes.width) + " x "
                               + juce::String (attributes.height)
                               + ") does not fit on the X screen; give Xvfb a larger screen";
                return {};
            }

            // The pixels are copied into a JUCE image, so the XImage can be freed at once, whether
            // or not the conversion worked.
            auto result = convert (*image);
            destroyImage (image);

            if (! result.isValid())
                errorMessage = "the X screen's pixel format is not one this tool reads";

            return result;
        }

    private:
        // Counts the zero bits below a channel's mask: 0xFF0000 gives 16, 0xFF00 gives 8 and 0xFF
        // gives 0. A zero mask also gives 0, because the first test stops the loop.
        static int shiftOf (unsigned long mask)
        {
            int shift = 0;

            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }

            return shift;
        }

        // Each row is read as 32-bit words, so other pixel sizes are refused, as are images
        // without a red mask. The result is then an invalid image, which grab() turns into a
        // message.
        static juce::Image convert (const XImage& image)
        {
            if (image.bits_per_pixel != 32 || image.red_mask == 0)
                return {};

            const auto redShift = shiftOf (image.red_mask);
            const auto greenShift = shiftOf (image.green_mask);
            const auto blueShift = shiftOf (image.blue_mask);
            juce::Image result (juce::Image::RGB, image.width, image.height, false);
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < image.height; ++y)
            {
                // Rows are located by bytes_per_line rather than by width, since a row can be
                // padded. The offset is in bytes, so it is added before the cast.
                const auto* row = reinterpret_cast<const juce::uint32*> (image.data + y * image.bytes_per_line);

                for (int x = 0; x < image.width; ++x)
                {
                    // With masks 0xFF0000, 0xFF00 and 0xFF, the pixel 0x204060 gives red 0x20,
                    // green 0x40 and blue 0x60.
                    const auto p = (unsigned long) row[x];
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & image.red_mask) >> redShift),
                                                               (juce::uint8) ((p & image.green_mask) >> greenShift),
                                                               (juce::uint8) ((p & image.blue_mask) >> blueShift)));
                }
            }

            return result;
        }

        // Constructed first and gone last, so it covers the whole grab.
        XErrorGuard bareXServer;
        void* library = nullptr;
        Display* display = nullptr;
        Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
        XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
        int (*destroyImage) (XImage*) = nullptr;
        int (*sync) (Display*, Bool) = nullptr;
    };

    // The output is committed only once the encoder has succeeded, so a half-encoded image is
    // never committed.
    bool writePng (const juce::Image& image, OutputFile& png, juce::String& errorMessage)
    {
        if (! juce::PNGImageFormat().writeImageToStream (image, png.stream()))
        {
            errorMessage = png.cannotWrite ("the image cannot be encoded");
            return false;
        }

        return png.commit (errorMessage);
    }
}

bool writeEditorScreenshot (juce::AudioPluginInstance& plugin, OutputFile& pngFile, double scale,
                            bool openInputEq, bool openOutputEq, juce::String& errorMessage)
{
    if (! plugin.hasEditor())
    {
        errorMessage = "the plug-in has no editor";
        return false;
    }

    if (! editState (plugin, scale, openInputEq, openOutputEq, errorMessage))
        return false;

    // Created before the editor, so the grabber's error guard already exists while the editor
    // opens and the message loop runs.
    XWindowGrabber grabber;
    // The caller owns the returned editor and must delete it before the plug-in goes away.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        errorMessage = "the plug-in did not open its editor";
        return false;
    }

    juce::Image image;

    if (grabber.isAvailable())
    {
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        editor->addToDesktop (0);
        // Window events, timers and repaints are delivered only while this loop runs; without it
        // the window would be grabbed before it had painted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMilliseconds);

        if (auto* peer = editor->getPeer())
            image = grabber.grab ((Window) (juce::pointer_sized_uint) peer->getNativeHandle(), errorMessage);
        else
            errorMessage = "the editor has no window";

        editor->removeFromDesktop();
    }
    else
    {
        // No X server: an editor that draws in this process still shows in a snapshot.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMilliseconds);
        image = editor->createComponentSnapshot (editor->getLocalBounds());
    }

    // Destroyed here on success and failure alike, before any return below. The image holds its
    // own pixels and does not need the editor.
    editor.reset();

    if (! image.isValid())
    {
        // A more precise message from the grab is kept; this one covers an image that came back
        // invalid without a reason.
        if (errorMessage.isEmpty())
            errorMessage = "the editor drew nothing";

        return false;
    }

    return writePng (image, pngFile, errorMessage);
}
