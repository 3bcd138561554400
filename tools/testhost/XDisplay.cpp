#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<int> errors { 0 };

// Without a window manager, JUCE's property queries draw many harmless errors: the first
// few are shown, the rest only counted.
int countError (Display* display, XErrorEvent* event)
{
    if (errors++ < 3)
    {
        char text[256] = {};
        XGetErrorText (display, event->error_code, text, sizeof text);
        std::fprintf (stderr, "murmelio_host: X error %d (%s), request %d\n", event->error_code, text, event->request_code);
    }
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler (countError);
}

int xErrorCount()
{
    return errors.load();
}

bool captureXWindow (void* nativeWindow, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto window = static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeWindow));
    XWindowAttributes attributes {};
    bool ok = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;

    if (ok)
    {
        XImage* image = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width),
                                   static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
        ok = image != nullptr;
        if (ok)
        {
            width = attributes.width;
            height = attributes.height;
            argb.resize (static_cast<size_t> (width) * static_cast<size_t> (height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    argb[static_cast<size_t> (y * width + x)] = 0xFF000000u | static_cast<std::uint32_t> (XGetPixel (image, x, y) & 0xFFFFFFu);
            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return ok;
}
