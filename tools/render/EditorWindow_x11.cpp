// The stand-in host window on X11: a plain top-level window of a fixed size on a connection of
// its own. The window manager's close button arrives as WM_DELETE_WINDOW.
#include "tools/render/EditorWindow.h"

// After our own headers: Xlib defines macros such as None and Status.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace render {

struct EditorWindow::Native {
    Display* display = nullptr;
    ::Window window = 0;
    Atom deleteWindow = 0;
    bool closed = false;
    bool destroyed = false; // by someone else, e.g. xkill
};

namespace {

// The editor keeps its size; the window manager is told not to offer another.
void fixSize(Display* display, ::Window window, std::uint32_t width, std::uint32_t height) {
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = static_cast<int>(width);
    hints.min_height = hints.max_height = static_cast<int>(height);
    XSetWMNormalHints(display, window, &hints);
}

Display* openDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        throw std::runtime_error("--editor needs an X display, and DISPLAY names none");
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        throw std::runtime_error(std::string("--editor cannot connect to the X display \"") + name + "\"");
    }
    return display;
}

} // namespace

struct EditorWindow::Desktop {
    Display* display;
};

void EditorWindow::DesktopCloser::operator()(Desktop* desktop) const noexcept {
    XCloseDisplay(desktop->display);
    delete desktop;
}

EditorWindow::DesktopConnection EditorWindow::connectToDesktop() {
    return DesktopConnection(new Desktop{openDisplay()});
}

EditorWindow::EditorWindow(const std::string& title, std::uint32_t width, std::uint32_t height)
    : native_(std::make_unique<Native>()) {
    native_->display = openDisplay();
    Display* display = native_->display;
    native_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0,
                                          BlackPixel(display, DefaultScreen(display)));
    XStoreName(display, native_->window, title.c_str());
    fixSize(display, native_->window, width, height);
    native_->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, native_->window, &native_->deleteWindow, 1);
    XSelectInput(display, native_->window, StructureNotifyMask);
    XMapWindow(display, native_->window);
    XSync(display, False);
}

EditorWindow::~EditorWindow() {
    if (!native_->destroyed) {
        XDestroyWindow(native_->display, native_->window);
    }
    XCloseDisplay(native_->display);
}

const char* EditorWindow::api() {
    return CLAP_WINDOW_API_X11;
}

clap_window_t EditorWindow::clapWindow() const {
    clap_window_t window{};
    window.api = api();
    window.x11 = native_->window;
    return window;
}

void EditorWindow::resize(std::uint32_t width, std::uint32_t height) {
    fixSize(native_->display, native_->window, width, height);
    XResizeWindow(native_->display, native_->window, width, height);
    XFlush(native_->display);
}

bool EditorWindow::closed() {
    Display* display = native_->display;
    while (!native_->closed && XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        // The window stays until the editor in it is gone.
        const bool deleteAsked =
            event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == native_->deleteWindow;
        if (event.type == DestroyNotify) {
            native_->destroyed = true;
        }
        native_->closed = deleteAsked || native_->destroyed;
    }
    return native_->closed;
}

} // namespace render
