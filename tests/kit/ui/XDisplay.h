#pragma once

// The editor tests' X display and a window standing in for the host's. Under
// CTest the Xvfb fixture (tests/xvfb.sh) names its state file in KIT_TEST_XVFB;
// useXvfbDisplay points DISPLAY at it, so that the editor's own connection and
// the test's reach the same server.
//
//   if (!kittest::useXvfbDisplay()) GTEST_SKIP() << "no X display";
//   kittest::HostWindow host;             // mapped, 1000 x 1000
//   window.setParent(host.clapWindow());  // the editor becomes its child
//   host.child();                         // the editor's native window
//   host.ownClipboard("text");            // then host.serveClipboard() while the editor ticks
#include "kit/core/Clap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace kittest {

// False when there is neither a fixture display nor a DISPLAY of one's own.
inline bool useXvfbDisplay() {
    if (const char* state = std::getenv("KIT_TEST_XVFB")) {
        std::ifstream file(state);
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("DISPLAY=", 0) == 0) {
                setenv("DISPLAY", line.substr(8).c_str(), 1);
                return true;
            }
        }
        throw std::runtime_error(std::string("the Xvfb fixture wrote no display to ") + state);
    }
    return std::getenv("DISPLAY") != nullptr;
}

// Calls step until done answers true, at most tries times, pausing briefly
// between tries so that the X server can answer; true when done.
inline bool within(int tries, const std::function<void()>& step, const std::function<bool()>& done) {
    for (int i = 0; i < tries; ++i) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class HostWindow {
public:
    HostWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            throw std::runtime_error("cannot open the X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1000, 1000, 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~HostWindow() {
        destroyWindow();
        XCloseDisplay(display_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* display() const { return display_; }
    ::Window handle() const { return window_; }
    clap_window clapWindow() const {
        clap_window window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = window_;
        return window;
    }

    // The host closes its window first, taking the editor's child with it.
    void destroyWindow() {
        if (window_ == 0)
            return;
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }

    // The editor's native window: the host window's first child, or 0.
    ::Window child() const {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window_, &root, &parent, &children, &count))
            return 0;
        const ::Window first = count > 0 ? children[0] : 0;
        if (children)
            XFree(children);
        return first;
    }

    struct Geometry {
        int x = -1;
        int y = -1;
        unsigned width = 0;
        unsigned height = 0;
        bool viewable = false;
    };
    Geometry childGeometry() const {
        Geometry geometry;
        XWindowAttributes attributes{};
        if (const ::Window window = child(); window && XGetWindowAttributes(display_, window, &attributes)) {
            geometry = {attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), attributes.map_state == IsViewable};
        }
        return geometry;
    }

    ::Window focus() const {
        ::Window focused = 0;
        int revertTo = 0;
        XGetInputFocus(display_, &focused, &revertTo);
        return focused;
    }

    // Takes the clipboard with this text as UTF-8; serveClipboard answers the requests for it.
    void ownClipboard(std::string text) {
        clipboardText_ = std::move(text);
        XSetSelectionOwner(display_, atom("CLIPBOARD"), window_, CurrentTime);
        XSync(display_, False);
    }
    void serveClipboard() {
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            // Only the editor of this test is answered, whoever else asks.
            if (event.type == SelectionRequest && event.xselectionrequest.requestor == child())
                answer(event.xselectionrequest);
        }
    }

private:
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    void answer(const XSelectionRequestEvent& request) {
        const Atom utf8 = atom("UTF8_STRING");
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.display = display_;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        notify.time = request.time;
        if (request.target == atom("TARGETS")) {
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&utf8), 1);
        } else if (request.target == utf8) {
            XChangeProperty(display_, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboardText_.data()),
                            static_cast<int>(clipboardText_.size()));
        } else {
            notify.property = 0;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
        XFlush(display_);
    }

    Display* display_;
    ::Window window_ = 0;
    std::string clipboardText_;
};

} // namespace kittest
