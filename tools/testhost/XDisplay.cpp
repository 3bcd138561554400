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

namespace
{
/** Reads the pixels of the window, or of the area within it when `area` is given (x, y, width, height). */
bool capture (void* nativeWindow, const int* area, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto window = static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeWindow));
    XWindowAttributes attributes {};
    bool ok = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;

    const int x = area != nullptr ? area[0] : 0, y = area != nullptr ? area[1] : 0;
    const int w = area != nullptr ? area[2] : attributes.width, h = area != nullptr ? area[3] : attributes.height;
    ok = ok && x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= attributes.width && y + h <= attributes.height;

    if (ok)
    {
        XImage* image = XGetImage (display, window, x, y, static_cast<unsigned> (w), static_cast<unsigned> (h), AllPlanes, ZPixmap);
        ok = image != nullptr;
        if (ok)
        {
            width = w;
            height = h;
            argb.resize (static_cast<size_t> (width) * static_cast<size_t> (height));
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    argb[static_cast<size_t> (row * width + column)] = 0xFF000000u | static_cast<std::uint32_t> (XGetPixel (image, column, row) & 0xFFFFFFu);
            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return ok;
}
} // namespace

bool captureXWindow (void* nativeWindow, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    return capture (nativeWindow, nullptr, width, height, argb);
}

bool captureXWindowArea (void* nativeWindow, int x, int y, int width, int height, std::vector<std::uint32_t>& argb)
{
    const int area[4] = { x, y, width, height };
    int w = 0, h = 0;
    return capture (nativeWindow, area, w, h, argb);
}
