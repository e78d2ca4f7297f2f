/*
 * Implements the callbacks a CLAP plug-in makes into its host, and drives the plug-in's lifecycle
 * and process calls from the test side. The plug-in gets the clap_host_t at creation and asks
 * get_extension for tables, whose functions find the TestHost through host_data. TestPlugin
 * follows the order create, init, activate, start_processing, with two flags telling its
 * destructor what is left to undo. process packs buffers and event lists into one clap_process for
 * a single call.
 */
#include "tests/host/TestHost.h"

#include <stdexcept>
#include <string_view>

namespace testhost {

// The C side of TestHost: each callback finds its TestHost through host_data.
struct HostCallbacks {
    static TestHost& of(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }

    static const void* getExtension(const clap_host_t* host, const char* id) {
        TestHost& self = of(host);
        // A null id is logged as an empty string, because building a string_view from a null
        // pointer is undefined.
        const std::string_view asked = id != nullptr ? id : "";
        self.extensionQueries.emplace_back(asked);
        // The switches are read on each query, so flipping one affects later queries but not a
        // table the plug-in already holds.
        const TestHost::Offers& offers = self.offers;
        if (asked == CLAP_EXT_PARAMS && offers.params) {
            return &params;
        }
        if (asked == CLAP_EXT_LATENCY && offers.latency) {
            return &latency;
        }
        if (asked == CLAP_EXT_GUI && offers.gui) {
            return &gui;
        }
        if (asked == CLAP_EXT_TIMER_SUPPORT && offers.timerSupport) {
            return &timerSupport;
        }
        // Both ids lead to the same table, each under its own switch, so either can be offered
        // alone.
        if ((asked == CLAP_EXT_CONTEXT_MENU && offers.contextMenu) ||
            (asked == CLAP_EXT_CONTEXT_MENU_COMPAT && offers.contextMenuCompat)) {
            return &contextMenu;
        }
        return nullptr;
    }

    static bool registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* timerId) {
        TestHost& self = of(host);
        // The period is logged before the null check, so a call without a place for the id shows
        // up in timerRegistrations but uses up no id and adds no live timer.
        self.timerRegistrations.push_back(periodMs);
        if (timerId == nullptr) {
            return false;
        }
        *timerId = self.nextTimerId_++;
        self.timers.emplace(*timerId, periodMs);
        return true;
    }

    static bool unregisterTimer(const clap_host_t* host, clap_id timerId) {
        TestHost& self = of(host);
        self.timerUnregistrations.push_back(timerId);
        // erase returns the number of entries removed, so an unknown id or a repeated
        // unregistration answers false.
        return self.timers.erase(timerId) == 1;
    }

    static bool populateMenu(const clap_host_t* host, const clap_context_menu_target_t* target,
                             const clap_context_menu_builder_t* builder) {
        const TestHost& self = of(host);
        // Calling an empty std::function would throw, so it is tested first.
        return self.populateMenu && self.populateMenu(target, builder);
    }

    static bool performMenu(const clap_host_t* host, const clap_context_menu_target_t* target, clap_id actionId) {
        const TestHost::MenuAction action =
            target != nullptr ? TestHost::MenuAction{target->kind, target->id, actionId}
                              : TestHost::MenuAction{CLAP_CONTEXT_MENU_TARGET_KIND_GLOBAL, CLAP_INVALID_ID, actionId};
        of(host).menuActions.push_back(action);
        return true;
    }

    // The tables hold no state and serve every TestHost; the host argument of each call selects
    // the object. Their entries are positional and must keep the field order of the CLAP structs.
    static constexpr clap_host_params_t params{
        [](const clap_host_t* host, clap_param_rescan_flags flags) { of(host).paramRescans.push_back(flags); },
        [](const clap_host_t* host, clap_id paramId, clap_param_clear_flags flags) {
            of(host).paramClears.push_back({paramId, flags});
        },
        [](const clap_host_t* host) { ++of(host).flushRequests; },
    };

    static constexpr clap_host_latency_t latency{
        [](const clap_host_t* host) { ++of(host).latencyChanges; },
    };

    static constexpr clap_host_gui_t gui{
        [](const clap_host_t* host) { ++of(host).resizeHintsChanges; },
        [](const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
            TestHost& self = of(host);
            self.resizeRequests.push_back({width, height});
            return self.acceptResize;
        },
        [](const clap_host_t* host) {
            ++of(host).showRequests;
            return true;
        },
        [](const clap_host_t* host) {
            ++of(host).hideRequests;
            return true;
        },
        [](const clap_host_t* host, bool wasDestroyed) { of(host).guiClosed.push_back(wasDestroyed); },
    };

    static constexpr clap_host_timer_support_t timerSupport{registerTimer, unregisterTimer};

    static constexpr clap_host_context_menu_t contextMenu{
        populateMenu,
        performMenu,
        [](const clap_host_t*) { return false; },
        [](const clap_host_t*, const clap_context_menu_target_t*, std::int32_t, std::int32_t, std::int32_t) {
            return false;
        },
    };
};

// host_data holds this object's address, so the TestHost must stay where it is while a plug-in
// uses the clap_host_t.
TestHost::TestHost()
    : host_{CLAP_VERSION,
            this,
            "test-host",
            "Pumo",
            "https://example.invalid/test-host",
            "1.0.0",
            HostCallbacks::getExtension,
            [](const clap_host_t* host) { ++HostCallbacks::of(host).restartRequests; },
            [](const clap_host_t* host) { ++HostCallbacks::of(host).processRequests; },
            [](const clap_host_t* host) { ++HostCallbacks::of(host).callbackRequests; }} {}

void TestHost::fireTimers(const TestPlugin& plugin) {
    // A copy of the ids: on_timer may change the live set.
    std::vector<clap_id> ids;
    for (const auto& [id, period] : timers) {
        ids.push_back(id);
    }
    if (ids.empty()) {
        return;
    }
    const auto* timerSupport = plugin.ext<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    if (timerSupport == nullptr) {
        throw std::logic_error("the plug-in registered timers but offers no clap.timer-support");
    }
    for (const clap_id id : ids) {
        // An earlier on_timer may have unregistered this id, so it is looked up again. If timers 1
        // and 2 are live and the callback of 1 removes 2 and registers 3, neither 2 nor 3 fires in
        // this round.
        if (timers.contains(id)) {
            timerSupport->on_timer(plugin.get(), id);
        }
    }
}

TestPlugin::TestPlugin(const tools::ClapModule& module, TestHost& host, const char* pluginId) {
    const clap_plugin_factory_t* factory = module.pluginFactory();
    if (factory == nullptr) {
        return;
    }
    // A null result from create_plugin leaves plugin_ empty, and the condition below then skips
    // init.
    plugin_.reset(factory->create_plugin(factory, host.clapHost(), pluginId));
    if (plugin_ && !plugin_->init(plugin_.get())) {
        // An instance whose init failed must still be destroyed, which reset does through the
        // deleter.
        plugin_.reset();
    }
}

TestPlugin::~TestPlugin() {
    // CLAP wants processing stopped before deactivation. The instance itself is destroyed
    // afterwards, when the plugin_ member goes.
    if (processing_) {
        stopProcessing();
    }
    if (active_) {
        deactivate();
    }
}

bool TestPlugin::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    // A refused activation leaves active_ false, so the destructor does not call deactivate for
    // it.
    active_ = plugin_->activate(plugin_.get(), sampleRate, minFrames, maxFrames);
    return active_;
}

void TestPlugin::deactivate() {
    plugin_->deactivate(plugin_.get());
    active_ = false;
}

bool TestPlugin::startProcessing() {
    processing_ = plugin_->start_processing(plugin_.get());
    return processing_;
}

void TestPlugin::stopProcessing() {
    plugin_->stop_processing(plugin_.get());
    processing_ = false;
}

clap_process_status process(const TestPlugin& plugin, std::uint32_t frames, ProcessBuffers& buffers,
                            const InputEvents& in, OutputEvents& out, const clap_event_transport_t* transport,
                            std::int64_t steadyTime) {
    // Without this check the plug-in would be told of more frames than each channel holds and
    // could run past the end of the samples.
    if (frames > buffers.frames()) {
        throw std::out_of_range("process: more frames than the buffers hold");
    }
    const clap_process_t context =
        processContext(buffers, frames, in.clapEvents(), out.clapEvents(), transport, steadyTime);
    return plugin.get()->process(plugin.get(), &context);
}

// The result owns nothing: it points into the buffers and at the event lists, which must outlive
// its use. Unlike process, this does not check frames against the buffers.
clap_process_t processContext(ProcessBuffers& buffers, std::uint32_t frames, const clap_input_events_t* in,
                              const clap_output_events_t* out, const clap_event_transport_t* transport,
                              std::int64_t steadyTime) {
    const auto inputs = buffers.inputPorts();
    const auto outputs = buffers.outputPorts();
    return {steadyTime,
            frames,
            transport,
            inputs.data(),
            outputs.data(),
            static_cast<std::uint32_t>(inputs.size()),
            static_cast<std::uint32_t>(outputs.size()),
            in,
            out};
}

} // namespace testhost
