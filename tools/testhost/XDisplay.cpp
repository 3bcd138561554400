/*
 * Reads pixels, lists popup windows and moves or presses the pointer through Xlib. Each call opens
 * its own display connection through Connection, which closes it at the end of the call. Window
 * and screen captures both go through readPixels, which turns an XImage into opaque 0xAARRGGBB
 * values row by row. Once installed, the process-wide error handler turns X errors into a count
 * instead of ending the process, and xErrorCount reports that count. Native window handles cross
 * the interface as void* and are cast back to X window IDs.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace
{
// Raised on every error, including those not printed, and read by xErrorCount.
std::atomic<int> errors { 0 };

// Without a window manager, JUCE's property queries draw many harmless errors: the first
// few are shown, the rest only counted.
int countError (Display* display, XErrorEvent* event)
{
    // The post-increment compares the old count, so errors 0, 1 and 2 are printed and from the
    // fourth on they are only counted.
    if (errors++ < 3)
    {
        char text[256] = {};
        XGetErrorText (display, event->error_code, text, sizeof text);
        std::fprintf (stderr, "X error %d (%s), request %d: counted, not fatal\n", event->error_code, text, event->request_code);
    }
    // Returning at all keeps the process running, where Xlib's default handler would print and
    // exit.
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
/** A connection of its own for each request: the host's JUCE keeps its own. */
struct Connection
{
    // XOpenDisplay(nullptr) uses the DISPLAY environment variable. A failure leaves display null,
    // which every caller checks before use.
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

/** The pixels of an area of a drawable (a window, or the root window for what the screen shows). */
bool readPixels (Display* display, Drawable drawable, int x, int y, int width, int height, std::vector<std::uint32_t>& argb)
{
    // ZPixmap with AllPlanes gives one whole pixel value per position, and XGetImage returns null
    // when the area cannot be read.
    XImage* image = XGetImage (display, drawable, x, y, static_cast<unsigned> (width), static_cast<unsigned> (height),
                               AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;

    argb.resize (static_cast<size_t> (width) * static_cast<size_t> (height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            argb[static_cast<size_t> (row * width + column)] = 0xFF000000u | static_cast<std::uint32_t> (XGetPixel (image, column, row) & 0xFFFFFFu);
    XDestroyImage (image);
    return true;
}

/** Reads the pixels of the window, or of the area within it when `area` is given (x, y, width, height). */
bool captureWindow (void* nativeWindow, const int* area, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    Connection x;
    if (x.display == nullptr)
        return false;

    // The handle carries the X window ID in its pointer bits; it is never dereferenced.
    const auto window = static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeWindow));
    XWindowAttributes attributes {};
    // A window that is not viewable has nothing on screen to read, so the capture fails before any
    // pixels are requested.
    if (XGetWindowAttributes (x.display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    const int left = area != nullptr ? area[0] : 0, top = area != nullptr ? area[1] : 0;
    const int w = area != nullptr ? area[2] : attributes.width, h = area != nullptr ? area[3] : attributes.height;
    // The area must lie wholly inside the window: for a 900-wide window, left 800 with width 200
    // fails because 1000 > 900.
    if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > attributes.width || top + h > attributes.height
        || ! readPixels (x.display, window, left, top, w, h, argb))
        return false;

    // The sizes are written only on success.
    width = w;
    height = h;
    return true;
}
} // namespace

bool captureXWindow (void* nativeWindow, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    return captureWindow (nativeWindow, nullptr, width, height, argb);
}

bool captureXWindowArea (void* nativeWindow, int x, int y, int width, int height, std::vector<std::uint32_t>& argb)
{
    const int area[4] = { x, y, width, height };
    // The area's size is already known, so the sizes captureWindow reports back are discarded.
    int w = 0, h = 0;
    return captureWindow (nativeWindow, area, w, h, argb);
}

bool captureXScreen (int left, int top, int& width, int& height, std::vector<std::uint32_t>& argb)
{
    Connection x;
    if (x.display == nullptr)
        return false;

    const int screen = DefaultScreen (x.display);
    // The area is clipped to the screen: left -10 with width 100 on a 1920-wide screen gives right
    // 90 and left 0, so the width becomes 90.
    const int right = std::min (left + width, DisplayWidth (x.display, screen));
    const int bottom = std::min (top + height, DisplayHeight (x.display, screen));
    left = std::max (left, 0);
    top = std::max (top, 0);
    if (right <= left || bottom <= top)
        return false;

    // The clipped size is passed back so the caller can build an image of exactly what was read.
    width = right - left;
    height = bottom - top;
    return readPixels (x.display, RootWindow (x.display, screen), left, top, width, height, argb);
}

std::vector<PopupWindow> listPopupWindows()
{
    std::vector<PopupWindow> popups;
    Connection x;
    if (x.display == nullptr)
        return popups;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are examined, and XQueryTree lists them bottom to top in
    // stacking order.
    if (XQueryTree (x.display, DefaultRootWindow (x.display), &root, &parent, &children, &count) == 0)
        return popups;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        // override_redirect marks windows that bypass the window manager, as menus and tooltips
        // do.
        if (XGetWindowAttributes (x.display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable && attributes.override_redirect)
            popups.push_back ({ reinterpret_cast<void*> (static_cast<std::uintptr_t> (children[i])),
                                attributes.x, attributes.y, attributes.width, attributes.height });
    }
    if (children != nullptr)
        XFree (children);
    return popups;
}

void movePointer (int screenX, int screenY)
{
    Connection x;
    if (x.display != nullptr)
        XTestFakeMotionEvent (x.display, -1, screenX, screenY, CurrentTime);
}

void setPointerButtonDown (bool down)
{
    Connection x;
    if (x.display != nullptr)
        XTestFakeButtonEvent (x.display, 1, down ? True : False, CurrentTime);
}
