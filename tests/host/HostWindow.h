#pragma once

// The editor tests' desktop: a window standing in for the host's, and input
// for the editor's native window inside it as the window system delivers a
// user's. Platform part (HostWindow_x11.cpp, HostWindow_win.cpp).
//
//   if (!kittest::haveDesktop()) GTEST_SKIP() << "no desktop";
//   kittest::HostWindow host;             // shown, 1000 x 1000
//   window.setParent(host.clapWindow());  // the editor becomes its child
//   host.child();                         // the editor's native window
//   host.click(kittest::Button::Left, 20, 70, 1000);
#include "kit/core/Clap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kittest {

// Linux: the display of the Xvfb fixture (tests/xvfb.sh, named by
// KIT_TEST_XVFB), else one's own DISPLAY; false without either. Windows:
// the desktop, always there.
bool haveDesktop();

// The CLAP window API of this platform, and one the editor must refuse.
const char* windowApi();
const char* foreignWindowApi();
clap_window clapWindowOf(std::uintptr_t handle);

// Calls step until done answers true, at most tries times, pausing briefly
// between tries so that the window system can answer; true when done.
inline bool within(int tries, const std::function<void()>& step, const std::function<bool()>& done) {
    for (int i = 0; i < tries; ++i) {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

enum class Button { Left, Right };
enum class Key { Z, Y, V, Return, Escape };
enum Modifier : unsigned { ctrl = 1, shift = 2 };

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    std::uintptr_t handle() const;
    clap_window clapWindow() const { return clapWindowOf(handle()); }
    // The host closes its window first, taking the editor's child with it.
    void destroyWindow();

    // The editor's native window: the host window's first child, or 0.
    std::uintptr_t child() const;
    unsigned childCount() const;
    struct Geometry {
        int x = -1;
        int y = -1;
        unsigned width = 0;
        unsigned height = 0;
        bool viewable = false;
    };
    Geometry childGeometry() const;
    // The window that has the keyboard focus.
    std::uintptr_t focus() const;
    // A click into the host's own window: the keyboard goes there.
    void focusHost() const;
    // The host sizes the editor's window itself, as some do after a resize request.
    void resizeChild(unsigned width, unsigned height) const;
    // Where the window system keeps a resized window's picture and exposes
    // nothing (X11: the child's bit gravity; Windows repaints anyway).
    void keepChildPictureOnResize() const;

    // A press and a release at a pixel of the editor, at a time in ms.
    void click(Button button, int x, int y, unsigned long timeMs) const;
    // The same now, through the pointer itself, as a user's.
    void click(Button button, int x, int y) const;
    // Puts the pointer at a pixel of the host's window.
    void movePointer(int x, int y) const;
    // A key pressed and released in the editor with these modifiers held.
    void key(Key key, unsigned modifiers = 0) const;

    // Puts this UTF-8 text on the clipboard; the host then answers for it
    // while handleEvents runs between the editor's ticks.
    void ownClipboard(const std::string& text);
    void handleEvents();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace kittest
