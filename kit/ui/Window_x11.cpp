// The X11 parts of the editor window: our own calls on Pugl's display
// connection run inside an error trap, focus goes back to the host's window
// by hand (focus events never reach Pugl's event function), and a paste asks
// for the clipboard only when something owns it.
#include "kit/ui/Window.h"

extern "C" {
#include <pugl/pugl.h>
}

// After our own headers: Xlib defines macros such as None, Status and True.
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace kit::ui {

namespace {

// The error handler is process-wide and the host keeps its own. While one of
// our brackets is open, errors on a connection of ours are counted and
// dropped; any other connection's errors go on to the handler we replaced.
// Main thread only, like everything of the editor.
struct ErrorTrap {
    std::vector<Display*> displays; // one entry per open bracket
    XErrorHandler replaced = nullptr;
    unsigned long errors = 0;
};

ErrorTrap& trap() {
    static ErrorTrap instance;
    return instance;
}

int onXError(Display* display, XErrorEvent* error) {
    ErrorTrap& state = trap();
    if (std::find(state.displays.begin(), state.displays.end(), display) != state.displays.end()) {
        ++state.errors;
        return 0;
    }
    return state.replaced ? state.replaced(display, error) : 0;
}

Display* displayOf(PuglWorld* world) {
    return world ? static_cast<Display*>(puglGetNativeWorld(world)) : nullptr;
}

Display* displayOf(PuglView* view) {
    return displayOf(puglGetWorld(view));
}

} // namespace

Window::ErrorTrapScope::ErrorTrapScope(PuglWorldImpl* world)
    : display_(displayOf(world)), errorsAtStart_(trap().errors) {
    ErrorTrap& state = trap();
    if (state.displays.empty())
        state.replaced = XSetErrorHandler(onXError);
    state.displays.push_back(static_cast<Display*>(display_));
}

Window::ErrorTrapScope::~ErrorTrapScope() {
    ErrorTrap& state = trap();
    state.displays.pop_back();
    if (state.displays.empty())
        XSetErrorHandler(state.replaced);
}

bool Window::ErrorTrapScope::sync() {
    if (display_)
        XSync(static_cast<Display*>(display_), False);
    return trap().errors == errorsAtStart_;
}

const char* Window::windowApi() {
    return CLAP_WINDOW_API_X11;
}

std::uintptr_t Window::nativeParent(const clap_window& parent) {
    return static_cast<std::uintptr_t>(parent.x11);
}

bool Window::nativeWindowExists(std::uintptr_t window) const {
    if (window == 0)
        return false;
    const ErrorTrapScope scope(world_.get());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(displayOf(nativeView_.get()), static_cast<::Window>(window), &attributes) != 0;
}

// Mapping a child window never moves the keyboard focus on X11.
void Window::showWithoutActivating() {
    const ErrorTrapScope scope(world_.get());
    puglShow(nativeView_.get());
}

bool Window::hasNativeFocus() const {
    const ErrorTrapScope scope(world_.get());
    ::Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(displayOf(nativeView_.get()), &focused, &revertTo);
    return focused != 0 && focused == puglGetNativeView(nativeView_.get());
}

void Window::returnFocusToHost() {
    ErrorTrapScope scope(world_.get());
    const auto parent = static_cast<::Window>(puglGetParentWindow(nativeView_.get()));
    if (parent == 0)
        return;
    XSetInputFocus(displayOf(nativeView_.get()), parent, RevertToParent, CurrentTime);
    // A host window that cannot take the focus answers with an error: take it here.
    scope.sync();
}

// Asking for the clipboard while nothing owns it makes Pugl read a property
// that does not exist, an X error; so ask only when there is an owner.
void Window::requestClipboardText() {
    const ErrorTrapScope scope(world_.get());
    Display* display = displayOf(nativeView_.get());
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None)
        return;
    pastePending_ = true;
    puglPaste(nativeView_.get());
}

} // namespace kit::ui
