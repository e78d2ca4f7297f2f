/*
 * Inspects and drives windows through short-lived X connections of its own. Each call that reads a
 * picture or sends input opens the default display, does its work and closes it on return; without
 * a display it does nothing or answers 0. Xlib has one error handler for the whole process, so the
 * one set in prepareDisplay serves these connections too.
 */
#include "tests/juce/Display.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <memory>
#include <set>

namespace jucehost {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr openDisplay() {
    return {XOpenDisplay(nullptr), XCloseDisplay};
}

// XDestroyImage is a macro.
struct DestroyImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

int reportError(Display* display, XErrorEvent* error) {
    // JUCE reads a window manager's WM_STATE, which no window manager made here.
    if (error->error_code == BadAtom && error->request_code == X_GetProperty)
        return 0;
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d, resource 0x%lx)\n", text, error->request_code, error->resourceid);
    return 0;
}

} // namespace

void prepareDisplay() {
    // Has to come before any other Xlib call in the process.
    XInitThreads();
    XSetErrorHandler(reportError);
}

std::size_t coloursOf(std::uintptr_t window) {
    const DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    XWindowAttributes attributes{};
    // XGetImage fails with BadMatch on a window that is not viewable, which includes a mapped one
    // inside an unmapped parent.
    if (!XGetWindowAttributes(display.get(), window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    const std::unique_ptr<XImage, DestroyImage> image(
        XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    if (!image)
        return 0;
    std::set<unsigned long> colours;
    // A 5 x 3 window is read at x 0, 2, 4 in rows 0 and 2, so it gives at most six colours.
    for (int y = 0; y < attributes.height; y += 2)
        for (int x = 0; x < attributes.width; x += 2)
            colours.insert(XGetPixel(image.get(), x, y));
    return colours.size();
}

void movePointer(std::uintptr_t window, int x, int y) {
    const DisplayPtr display = openDisplay();
    if (!display)
        return;
    int screenX = 0;
    int screenY = 0;
    ::Window child = 0;
    // XTest wants root coordinates: pixel (20, 7) of a window at (100, 50) becomes (120, 57).
    XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), x, y, &screenX, &screenY, &child);
    XTestFakeMotionEvent(display.get(), -1, screenX, screenY, CurrentTime);
    XSync(display.get(), False);
}

void pressButton(bool down) {
    const DisplayPtr display = openDisplay();
    if (!display)
        return;
    constexpr unsigned leftButton = 1;
    // The button acts wherever the pointer is, so movePointer goes first; a click takes a call
    // with true, then one with false.
    XTestFakeButtonEvent(display.get(), leftButton, down ? True : False, CurrentTime);
    XSync(display.get(), False);
}

} // namespace jucehost
