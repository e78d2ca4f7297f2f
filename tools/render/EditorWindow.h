#pragma once

#include "kit/core/Clap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace render {

// A top-level window on the desktop that stands in for a DAW's plug-in window: the editor is
// embedded in it. Platform part (EditorWindow_x11.cpp).
class EditorWindow {
public:
    // Shown at once, of the editor's size in pixels; throws when there is no desktop.
    EditorWindow(const std::string& title, std::uint32_t width, std::uint32_t height);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // A connection to the desktop, held while the editor is made: a bare X server (xvfb-run's)
    // resets when its last client leaves, and refuses the plug-in's connection meanwhile.
    struct Desktop;
    struct DesktopCloser {
        void operator()(Desktop* desktop) const noexcept;
    };
    using DesktopConnection = std::unique_ptr<Desktop, DesktopCloser>;

    // The CLAP window api of this platform, e.g. "x11".
    static const char* api();
    // Throws, saying why, when there is no desktop to show a window on.
    static DesktopConnection connectToDesktop();
    // The parent to hand the plug-in's gui.
    clap_window_t clapWindow() const;
    void resize(std::uint32_t width, std::uint32_t height);
    // Takes the desktop's events for the window; true once the user has closed it.
    bool closed();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace render
