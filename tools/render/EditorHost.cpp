/*
 * Gives a plug-in the host side of its editor: C callbacks that find their EditorHost through
 * host_data, and the two extension tables that lead to them. The plug-in asks for a table by id,
 * then registers timers or requests sizes through it. No clock runs here: timers fire only when
 * the owner calls fireTimers.
 */
#include "tools/render/EditorHost.h"

#include "tools/host/SilentHost.h"

#include <cstring>
#include <vector>

namespace render {

struct EditorHostCallbacks {
    static EditorHost& self(const clap_host_t* host) { return *static_cast<EditorHost*>(host->host_data); }

    static bool requestResize(const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
        const EditorHost& editorHost = self(host);
        // Without an onResize set, the request is refused.
        return editorHost.onResize && editorHost.onResize(width, height);
    }

    static bool registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* timerId) {
        if (timerId == nullptr) {
            return false;
        }
        EditorHost& editorHost = self(host);
        *timerId = editorHost.nextTimerId_++;
        // Ids count up from 1 and are not reused after a timer is unregistered.
        editorHost.timers_[*timerId] = periodMs;
        return true;
    }

    static bool unregisterTimer(const clap_host_t* host, clap_id timerId) {
        // An id that is not registered erases nothing and answers false.
        return self(host).timers_.erase(timerId) == 1;
    }
};

namespace {

// The window is the tool's: it is always shown and never closed by the plug-in.
const clap_host_gui_t guiExtension{
    [](const clap_host_t*) {},
    EditorHostCallbacks::requestResize,
    [](const clap_host_t*) { return true; },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*, bool) {},
};

const clap_host_timer_support_t timerExtension{EditorHostCallbacks::registerTimer,
                                               EditorHostCallbacks::unregisterTimer};

const void* extension(const clap_host_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) {
        return &guiExtension;
    }
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) {
        return &timerExtension;
    }
    // A null answer tells the plug-in that the host lacks the extension.
    return nullptr;
}

} // namespace

EditorHost::EditorHost() : host_(tools::silentHost("pumo-render")) {
    // The callbacks cast this pointer back, so the object must stay at its address.
    host_.host_data = this;
    host_.get_extension = extension;
}

void EditorHost::fireTimers(const clap_plugin_t* plugin) const {
    const auto* timers =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (timers == nullptr) {
        return;
    }
    // A copy: a timer may register or unregister timers.
    std::vector<clap_id> ids;
    for (const auto& [id, period] : timers_) {
        ids.push_back(id);
    }
    for (const clap_id id : ids) {
        timers->on_timer(plugin, id);
    }
}

} // namespace render
