// The host's window on an X display, with input sent to the editor's window
// as the X server would deliver it, and the clipboard served by hand.
#include "tests/host/HostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kittest {

// Settles which display is used and must therefore run before a HostWindow opens one. With the
// fixture named, its file's first DISPLAY= line is copied to the environment, where
// XOpenDisplay(nullptr) looks. A file without such a line, or one that cannot be read, throws
// instead of answering false, so a broken fixture does not show up as a skipped test.
bool haveDesktop() {
    if (const char* state = std::getenv("KIT_TEST_XVFB")) {
        std::ifstream file(state);
        std::string line;
        while (std::getline(file, line)) {
            // rfind from position 0 tests for a prefix; "DISPLAY=:99" leaves ":99" after its first
            // 8 characters.
            if (line.rfind("DISPLAY=", 0) == 0) {
                ::setenv("DISPLAY", line.substr(8).c_str(), 1);
                return true;
            }
        }
        throw std::runtime_error(std::string("the Xvfb fixture wrote no display to ") + state);
    }
    return std::getenv("DISPLAY") != nullptr;
}

const char* windowApi() {
    return CLAP_WINDOW_API_X11;
}

const char* foreignWindowApi() {
    return CLAP_WINDOW_API_WIN32;
}

clap_window clapWindowOf(std::uintptr_t handle) {
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = handle;
    return window;
}

struct HostWindow::Native {
    Display* display = nullptr;
    ::Window window = 0;
    // The X server stores no clipboard contents, only who owns the selection, so the text is kept
    // here for answer to hand out.
    std::string clipboardText;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // Takes the event by value, so the caller can reuse its own for the release. With propagation
    // on, an event that no client selected on the target moves up to its ancestors. The flush
    // sends it without waiting for it to be handled.
    void send(XEvent event, long mask, ::Window target) const {
        event.xany.display = display;
        event.xany.window = target;
        XSendEvent(display, target, True, mask, &event);
        XFlush(display);
    }

    // Writes the data to the requestor's property first and then sends SelectionNotify, since the
    // requestor reads the property when notified. TARGETS lists UTF8_STRING alone; a request for
    // another target is refused by a notify whose property is 0.
    void answer(const XSelectionRequestEvent& request) const {
        const Atom utf8 = atom("UTF8_STRING");
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.display = display;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        notify.time = request.time;
        if (request.target == atom("TARGETS")) {
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&utf8), 1);
        } else if (request.target == utf8) {
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboardText.data()),
                            static_cast<int>(clipboardText.size()));
        } else {
            notify.property = 0;
        }
        // With an empty mask the event goes to the client that created the requestor window,
        // whatever it selected.
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
        XFlush(display);
    }
};

HostWindow::HostWindow() : native_(std::make_unique<Native>()) {
    native_->display = XOpenDisplay(nullptr);
    if (!native_->display)
        throw std::runtime_error("cannot open the X display");
    Display* display = native_->display;
    native_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 1000, 0, 0, 0);
    XMapWindow(display, native_->window);
    // Waits until the server has handled the requests, so the window exists before its id is used
    // over another connection.
    XSync(display, False);
}

HostWindow::~HostWindow() {
    // The window goes first, as destroying it needs the open connection.
    destroyWindow();
    XCloseDisplay(native_->display);
}

std::uintptr_t HostWindow::handle() const {
    return native_->window;
}

// The server destroys the child windows too. Zeroing the id keeps the destructor from destroying
// the window a second time.
void HostWindow::destroyWindow() {
    if (native_->window == 0)
        return;
    XDestroyWindow(native_->display, native_->window);
    XSync(native_->display, False);
    native_->window = 0;
}

std::uintptr_t HostWindow::child() const {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(native_->display, native_->window, &root, &parent, &children, &count))
        return 0;
    // XQueryTree lists children from the bottom of the stack up, so this is the lowest one. It is
    // copied out before Xlib's list is freed.
    const ::Window first = count > 0 ? children[0] : 0;
    if (children)
        XFree(children);
    return first;
}

unsigned HostWindow::childCount() const {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(native_->display, native_->window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return count;
}

HostWindow::Geometry HostWindow::childGeometry() const {
    Geometry geometry;
    XWindowAttributes attributes{};
    // Position is relative to the host's window. IsViewable also needs each ancestor mapped, not
    // just the child. Without a child the defaults stay.
    if (const ::Window window = child(); window && XGetWindowAttributes(native_->display, window, &attributes)) {
        geometry = {attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                    static_cast<unsigned>(attributes.height), attributes.map_state == IsViewable};
    }
    return geometry;
}

std::uintptr_t HostWindow::focus() const {
    ::Window focused = 0;
    int revertTo = 0;
    // The answer may also be 0 for no focus or 1 for PointerRoot, neither of which is a window.
    XGetInputFocus(native_->display, &focused, &revertTo);
    return focused;
}

void HostWindow::focusHost() const {
    // X refuses the focus to a window that is not viewable, so the host must be mapped. No button
    // event is sent.
    XSetInputFocus(native_->display, native_->window, RevertToParent, CurrentTime);
    XSync(native_->display, False);
}

void HostWindow::resizeChild(unsigned width, unsigned height) const {
    XResizeWindow(native_->display, child(), width, height);
    XSync(native_->display, False);
}

void HostWindow::keepChildPictureOnResize() const {
    XSetWindowAttributes attributes{};
    // By default X may discard a window's contents on a resize; this gravity keeps them at the top
    // left corner, so the kept part brings no expose event.
    attributes.bit_gravity = NorthWestGravity;
    XChangeWindowAttributes(native_->display, child(), CWBitGravity, &attributes);
    XSync(native_->display, False);
}

// Sends the events straight to the editor's window with the given time; the pointer itself does
// not move. One event serves both halves, as only its type changes.
void HostWindow::click(Button button, int x, int y, unsigned long timeMs) const {
    XEvent event{};
    event.xbutton.root = DefaultRootWindow(native_->display);
    event.xbutton.same_screen = True;
    event.xbutton.button = button == Button::Left ? Button1 : Button3;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.time = timeMs;
    event.type = ButtonPress;
    native_->send(event, ButtonPressMask, child());
    event.type = ButtonRelease;
    native_->send(event, ButtonReleaseMask, child());
}

void HostWindow::click(Button button, int x, int y) const {
    Display* display = native_->display;
    int screenX = 0;
    int screenY = 0;
    ::Window ignored = 0;
    // XTest moves the pointer in screen pixels, so the editor's pixel is translated first. The
    // motion must precede the press, which lands wherever the pointer is.
    XTranslateCoordinates(display, child(), DefaultRootWindow(display), x, y, &screenX, &screenY, &ignored);
    const unsigned number = button == Button::Left ? 1 : 3;
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(display, number, True, CurrentTime);
    XTestFakeButtonEvent(display, number, False, CurrentTime);
    XSync(display, False);
}

void HostWindow::movePointer(int x, int y) const {
    // Relative to the host's window, not the editor's. With no source window the move is
    // unconditional.
    XWarpPointer(native_->display, 0, native_->window, 0, 0, 0, 0, x, y);
    XSync(native_->display, False);
}

void HostWindow::key(Key key, unsigned modifiers) const {
    // Indexed by the value of Key, so it must follow the enum's order.
    const KeySym symbols[] = {XK_z, XK_y, XK_v, XK_Return, XK_Escape};
    XEvent event{};
    event.xkey.root = DefaultRootWindow(native_->display);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(native_->display, symbols[static_cast<int>(key)]);
    // Modifiers travel only as state bits, with no key events of their own: ctrl and shift
    // together, 3, become ControlMask | ShiftMask, 5.
    event.xkey.state = ((modifiers & ctrl) ? ControlMask : 0u) | ((modifiers & shift) ? ShiftMask : 0u);
    event.type = KeyPress;
    native_->send(event, KeyPressMask, child());
    event.type = KeyRelease;
    native_->send(event, KeyReleaseMask, child());
}

void HostWindow::ownClipboard(const std::string& text) {
    // Stored before the selection is claimed, so a request that follows finds the new text.
    native_->clipboardText = text;
    XSetSelectionOwner(native_->display, native_->atom("CLIPBOARD"), native_->window, CurrentTime);
    XSync(native_->display, False);
}

void HostWindow::handleEvents() {
    // XPending keeps the loop from blocking, as XNextEvent would wait on an empty queue. Events
    // other than the editor's selection requests are taken off and dropped.
    while (XPending(native_->display) > 0) {
        XEvent event{};
        XNextEvent(native_->display, &event);
        // Only the editor of this test is answered, whoever else asks.
        if (event.type == SelectionRequest && event.xselectionrequest.requestor == child())
            native_->answer(event.xselectionrequest);
    }
}

} // namespace kittest
