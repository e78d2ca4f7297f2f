#pragma once

#include "kit/core/Clap.h"

#include <cstdint>
#include <functional>
#include <map>

namespace render {

// A host for instances whose editor is shown: it offers clap.gui, whose resize requests go to
// onResize, and clap.timer-support, whose timers fire when fireTimers is called. Everything
// else it ignores, as the render host does. It must outlive the instances made with it.
class EditorHost {
public:
    EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Points back at this object.
    const clap_host_t& clapHost() const { return host_; }

    // The plug-in asks for a new editor size in pixels; answers whether the window took it.
    std::function<bool(std::uint32_t width, std::uint32_t height)> onResize;

    // Calls the plug-in's on_timer for every timer it has registered.
    void fireTimers(const clap_plugin_t* plugin) const;

private:
    friend struct EditorHostCallbacks;

    clap_host_t host_;
    std::map<clap_id, std::uint32_t> timers_; // id -> period in ms
    clap_id nextTimerId_ = 1;
};

} // namespace render
