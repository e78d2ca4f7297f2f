#pragma once

// Calls tick every 16 ms on the main thread while it lives: on Linux on the
// host's run loop, which the host offers through the editor's plug-in frame;
// on Windows through a timer of the window system, as VST3 hosts there offer
// none. Platform part (EditorTimer_x11.cpp, EditorTimer_win.cpp).
#include "kit/vst3/Interfaces.h"

#include <functional>
#include <memory>

namespace kit::vst3 {

class EditorTimer {
public:
    static constexpr std::uint64_t periodMs = 16;

    // Null when the host offers no way to run one.
    static std::unique_ptr<EditorTimer> start(v3_plugin_frame** frame, std::function<void()> tick);
    virtual ~EditorTimer() = default;
};

} // namespace kit::vst3
