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
