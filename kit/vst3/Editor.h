#pragma once

// The VST3 editor: the plug-in object's own editor window embedded in the
// host's window (an X11 window id, an HWND), sized through the host's plug-in
// frame and ticked by an EditorTimer. Keys reach the window as in the CLAP
// form, from the window system; the host's key calls are left to the host.
#include "kit/vst3/EditorTimer.h"
#include "kit/vst3/Interfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kit::ui {
class Window;
}

namespace kit::vst3 {

class Instance;

class Editor {
public:
    // A new editor of instance with one reference, the caller's. Throws when no window can be made.
    static v3_plugin_view** open(Instance& instance);
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The plug-in asks for another size (main thread); true when the host's frame took it.
    bool requestResize(std::uint32_t width, std::uint32_t height);
    v3_plugin_view** view() { return static_cast<v3_plugin_view**>(static_cast<void*>(&view_)); }

private:
    friend struct EditorCalls;

    explicit Editor(Instance& instance);
    ~Editor();
    v3_result query(const v3_tuid iid, void** object);
    std::uint32_t ref();
    std::uint32_t unref();
    ui::Window* window();
    v3_result attach(void* parent);
    void remove();
    void tick();

    std::atomic<std::uint32_t> refs_{1};
    Face view_;
    Face scale_;
    Instance& instance_;
    HostRef<v3_plugin_frame> frame_;
    std::unique_ptr<EditorTimer> timer_;
};

} // namespace kit::vst3
