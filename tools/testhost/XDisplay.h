#pragma once

#include <cstdint>
#include <vector>

// The little of Xlib the editor command needs, kept apart from JUCE's headers
// (Xlib's macros clash with JUCE's names).

/** Installs an X error handler that counts errors instead of ending the process, as hosts do. */
void installXErrorHandler();

/** X errors seen since the handler was installed. */
int xErrorCount();

/** The window's pixels as it shows on the screen, children included; false if it cannot be read. */
bool captureXWindow (void* nativeWindow, int& width, int& height, std::vector<std::uint32_t>& argb);

/** The same for the part of the window at (x, y) of the given size, which must lie inside it. */
bool captureXWindowArea (void* nativeWindow, int x, int y, int width, int height, std::vector<std::uint32_t>& argb);

/** What the screen shows in an area (clipped to the screen), whichever windows are there. */
bool captureXScreen (int x, int y, int& width, int& height, std::vector<std::uint32_t>& argb);

/** A top-level window shown outside any window manager's care (a popup menu, a tooltip). */
struct PopupWindow
{
    void* handle = nullptr;
    int x = 0, y = 0, width = 0, height = 0;   // on the screen
};

/** The popup windows shown now, bottom to top. */
std::vector<PopupWindow> listPopupWindows();

/** The real pointer, as a user moves and clicks it (through the X test extension). */
void movePointer (int screenX, int screenY);
void setPointerButtonDown (bool down);
