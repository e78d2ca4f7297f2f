#pragma once

// A stand-in CLAP host for module tests: the module is loaded through
// clap_entry, and every host call the plug-in makes is recorded in public
// members. Single-threaded: the test calls process on its own thread.
#include "kit/core/Clap.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/host/TestMenu.h"
#include "tests/host/TestStreams.h"
#include "tools/host/ModuleLoader.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testhost {

class TestPlugin;

class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* clapHost() const { return &host_; }

    // Which host extensions get_extension answers; a test may switch any off.
    struct Offers {
        bool params = true;            // clap.params
        bool latency = true;           // clap.latency
        bool gui = true;               // clap.gui
        bool timerSupport = true;      // clap.timer-support
        bool contextMenu = true;       // clap.context-menu/1
        bool contextMenuCompat = true; // clap.context-menu.draft/0
    };
    Offers offers;

    // clap_host
    std::vector<std::string> extensionQueries; // every id asked for, offered or not, in order
    int restartRequests = 0;
    int processRequests = 0;
    int callbackRequests = 0;

    // clap.params
    struct ParamClear {
        clap_id paramId;
        clap_param_clear_flags flags;
        bool operator==(const ParamClear&) const = default;
    };
    std::vector<clap_param_rescan_flags> paramRescans; // flags of each rescan
    std::vector<ParamClear> paramClears;
    int flushRequests = 0;

    // clap.latency
    int latencyChanges = 0;

    // clap.gui
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
        bool operator==(const Size&) const = default;
    };
    bool acceptResize = true;         // what request_resize answers
    std::vector<Size> resizeRequests; // each request_resize, accepted or not
    int resizeHintsChanges = 0;
    int showRequests = 0;        // request_show answers true
    int hideRequests = 0;        // request_hide answers true
    std::vector<bool> guiClosed; // was_destroyed of each closed call

    // clap.timer-support: ids count up from 1.
    std::map<clap_id, std::uint32_t> timers;       // live timers: id -> period in ms
    std::vector<std::uint32_t> timerRegistrations; // period of each register_timer call
    std::vector<clap_id> timerUnregistrations;     // id of each unregister_timer call, known or not
    // Calls on_timer for every live timer; the plug-in may (un)register meanwhile.
    void fireTimers(const TestPlugin& plugin);

    // clap.context-menu (both ids): the host's own items.
    using PopulateMenu = std::function<bool(const clap_context_menu_target_t*, const clap_context_menu_builder_t*)>;
    PopulateMenu populateMenu; // unset: populate adds nothing and answers false
    struct MenuAction {
        std::uint32_t targetKind; // a null target counts as global
        clap_id targetId;         // CLAP_INVALID_ID for a null target
        clap_id actionId;
        bool operator==(const MenuAction&) const = default;
    };
    std::vector<MenuAction> menuActions; // each perform call; can_popup and popup answer false

private:
    friend struct HostCallbacks;

    clap_host_t host_;
    clap_id nextTimerId_ = 1;
};

// One plug-in instance made through the module's factory and initialised; if
// either step fails the object is empty, and only operator bool may be used.
// The module and the host must outlive it. The destructor undoes what the
// lifecycle helpers below started (stop processing, deactivate), then destroys.
class TestPlugin {
public:
    TestPlugin(const tools::ClapModule& module, TestHost& host, const char* pluginId);
    TestPlugin(const TestPlugin&) = delete;
    TestPlugin& operator=(const TestPlugin&) = delete;
    ~TestPlugin();

    explicit operator bool() const { return plugin_ != nullptr; }
    const clap_plugin_t* get() const { return plugin_.get(); }

    // The plug-in's extension table, or null when it does not offer id (or the object is empty).
    template <class Extension> const Extension* ext(const char* id) const {
        return plugin_ ? static_cast<const Extension*>(plugin_->get_extension(plugin_.get(), id)) : nullptr;
    }

    bool activate(double sampleRate = 48000.0, std::uint32_t minFrames = 1, std::uint32_t maxFrames = 4096);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool isActive() const { return active_; }
    bool isProcessing() const { return processing_; }

private:
    struct Destroy {
        void operator()(const clap_plugin_t* plugin) const noexcept { plugin->destroy(plugin); }
    };

    std::unique_ptr<const clap_plugin_t, Destroy> plugin_;
    bool active_ = false;
    bool processing_ = false;
};

// The clap_process of one call over the first frames of buffers.
clap_process_t processContext(ProcessBuffers& buffers, std::uint32_t frames, const clap_input_events_t* in,
                              const clap_output_events_t* out, const clap_event_transport_t* transport = nullptr,
                              std::int64_t steadyTime = -1);

// Runs one process call over the first frames of buffers; throws when frames
// exceeds buffers.frames(). A steadyTime of -1 means "unknown", as in CLAP.
clap_process_status process(const TestPlugin& plugin, std::uint32_t frames, ProcessBuffers& buffers,
                            const InputEvents& in, OutputEvents& out, const clap_event_transport_t* transport = nullptr,
                            std::int64_t steadyTime = -1);

} // namespace testhost
