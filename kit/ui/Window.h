#pragma once

#include "kit/core/Clap.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>

namespace kit {
class Plugin;
}

namespace kit::ui {

// One open editor: the native child window with its OpenGL context, the
// NanoVG context and the View. Main thread only.
class Window {
public:
    Window(Plugin& plugin, double zoom);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Host timer, every 16 ms.
    void tick();
    void rebuildView();
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    std::uint32_t pixelWidth() const;
    std::uint32_t pixelHeight() const;

    bool setParent(const clap_window* parent);
    void show();
    void hide();
    bool isRealized() const { return realized_; }

    View& view() { return view_; }

private:
    struct Native; // the platform window, GL and NanoVG state

    Plugin& plugin_;
    View view_;
    double zoom_;
    bool realized_ = false;
    std::unique_ptr<Native> native_;
};

// The CLAP gui and timer-support tables of kit::Plugin.
const clap_plugin_gui* guiExtension();
const clap_plugin_timer_support* timerExtension();

} // namespace kit::ui
