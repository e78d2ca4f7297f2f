// The X11 parts of the editor window: our own calls on Pugl's display
// connection run inside an error trap, focus goes back to the host's window
// by hand (focus events never reach Pugl's event function), and a paste asks
// for the clipboard only when something owns it.
#include "kit/ui/Window.h"

extern "C" {
#include <pugl/pugl.h>
}

// After our own headers: Xlib defines macros such as None, Status and True.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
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

// What the next buffer swap of a window shows: the frame is drawn and swapped within one
// expose event, on the main thread.
struct Presentation {
    GLXDrawable drawable = 0;
    int x = 0; // from the bottom left, as GLX counts
    int y = 0;
    int width = 0;
    int height = 0;
};

std::optional<Presentation>& nextPresentation() {
    static std::optional<Presentation> next;
    return next;
}

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

CopySubBuffer copySubBuffer() {
    static const auto function =
        reinterpret_cast<CopySubBuffer>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    return function;
}

bool hasExtension(const char* extensions, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)); at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0'))
            return true;
    }
    return false;
}

Display* displayOf(PuglWorld* world) {
    return world ? static_cast<Display*>(puglGetNativeWorld(world)) : nullptr;
}

Display* displayOf(PuglView* view) {
    return displayOf(puglGetWorld(view));
}

} // namespace

// Pugl's x11_gl.c calls this in place of glXSwapBuffers (cmake/EditorDeps.cmake). A window
// that shows its frames by copying from the back buffer never swaps, so that the back buffer
// keeps the whole picture and the next frame may draw only what moves.
extern "C" void kitPuglSwapBuffers(Display* display, GLXDrawable drawable) {
    std::optional<Presentation>& next = nextPresentation();
    const std::optional<Presentation> shown = next;
    next.reset();
    if (shown && shown->drawable == drawable)
        copySubBuffer()(display, drawable, shown->x, shown->y, shown->width, shown->height);
    else
        glXSwapBuffers(display, drawable);
}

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

bool Window::canPresentParts() const {
    Display* display = displayOf(nativeView_.get());
    return display && puglGetViewHint(nativeView_.get(), PUGL_DOUBLE_BUFFER) == PUGL_TRUE && copySubBuffer() &&
           hasExtension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer");
}

void Window::presentNext(PixelRect fromBottom) const {
    if (!presentsParts_)
        return;
    nextPresentation() = Presentation{static_cast<GLXDrawable>(puglGetNativeView(nativeView_.get())), fromBottom.x,
                                      fromBottom.y, fromBottom.width, fromBottom.height};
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
