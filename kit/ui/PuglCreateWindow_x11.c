// Pugl's X11 window, created with a border pixel of its own. Pugl gives only
// a colormap, and a window inherits its border from the parent, which the
// server allows only at the parent's depth. The GL visual may be deeper than
// the host's window: a 15-bit screen offers OpenGL on 32-bit visuals alone.
// Pugl's x11.c calls this in place of XCreateWindow (cmake/EditorDeps.cmake).
#include <X11/Xlib.h>

Window kitPuglCreateWindow(Display* display, Window parent, int x, int y, unsigned width, unsigned height,
                           unsigned borderWidth, int depth, unsigned windowClass, Visual* visual,
                           unsigned long valueMask, XSetWindowAttributes* attributes) {
    attributes->border_pixel = 0;
    return XCreateWindow(display, parent, x, y, width, height, borderWidth, depth, windowClass, visual,
                         valueMask | CWBorderPixel, attributes);
}
