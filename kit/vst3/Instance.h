#pragma once

// One VST3 instance: component, audio processor and edit controller in one
// object (hosts take the controller from the component when it offers one),
// a thin adapter over the product's kit::Plugin. The plug-in object sees a
// CLAP host of the adapter's own; process turns the host's parameter queues
// into CLAP events at their sample offsets and runs the plug-in's CLAP
// processing frame, so that both forms split a block alike and sound alike;
// the state is the plug-in's state text.
#include "kit/plugin/Plugin.h"
#include "kit/vst3/Interfaces.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit::vst3 {

// A product's VST3 class: its descriptor and how to make its object.
struct PluginType {
    const clap_plugin_descriptor& descriptor;
    std::unique_ptr<Plugin> (*create)(const clap_host* host, const clap_plugin_descriptor* descriptor);
};

class Editor;

class Instance final : public EditObserver {
public:
    // Throws when the plug-in object cannot be made. The reference it starts with is the caller's.
    explicit Instance(const PluginType& type);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The interface iid with a reference of its own in *object, or noInterface.
    v3_result query(const v3_tuid iid, void** object);
    std::uint32_t ref();
    // Deletes the instance with its last reference.
    std::uint32_t unref();

    Plugin& plugin() { return *plugin_; }

    // Editor side (main thread). The open editor takes the plug-in's resize requests.
    void attachEditor(Editor* editor) { editor_ = editor; }
    Editor* editor() const { return editor_; }
    // The host's restart is due (the plug-in asked for one on the audio thread).
    void restartIfRequested();

    void changeQueued(const Change& change) override;

private:
    friend struct InstanceCalls;
    friend struct HostCalls;

    // Room for the parameter changes of one block, and for the queues they
    // come in; more are dropped.
    static constexpr std::size_t maxBlockEvents = 4096;
    static constexpr std::size_t maxBlockQueues = 64;

    ~Instance();
    v3_result process(v3_process_data& data) noexcept;
    void takeParamChanges(v3_param_changes** changes) noexcept;
    void mergeQueues() noexcept;
    const clap_event_transport* takeTransport(const v3_process_context* context) noexcept;
    void restartComponent(std::int32_t flags);
    // The host's items of a parameter's menu, given to the plug-in as a CLAP host's (main thread).
    bool populateMenu(const clap_context_menu_target* target, const clap_context_menu_builder* builder);
    bool performMenuItem(clap_id item);

    std::atomic<std::uint32_t> refs_{1};
    Face component_;
    Face processor_;
    Face controller_;
    Face requirements_;
    clap_host host_;
    std::unique_ptr<Plugin> plugin_;
    HostRef<v3_component_handler> handler_;
    HostRef<v3_context_menu> hostMenu_; // the one the host made for the newest parameter menu
    Editor* editor_ = nullptr;
    double sampleRate_ = 48000.0;
    std::uint32_t maxFrames_ = 4096; // the largest block setupProcessing announced
    // Set on the main thread while no block runs, read by process.
    std::atomic<bool> active_{false};
    std::atomic<bool> sidechainActive_{false};
    std::atomic<bool> restartRequested_{false};

    // Audio thread: one block's CLAP view.
    struct QueueRange {
        std::uint32_t next; // the queue's first point not yet merged
        std::uint32_t end;
    };
    std::vector<clap_event_param_value> points_; // queue after queue, each in time order
    std::vector<QueueRange> queues_;
    std::uint32_t queueCount_ = 0;
    std::vector<clap_event_param_value> events_; // all of them in time order
    std::uint32_t eventCount_ = 0;
    clap_input_events eventList_{};
    clap_output_events discardedEvents_{};
    clap_event_transport transport_{};
    std::array<clap_audio_buffer, 2> inputs_{};
    clap_audio_buffer output_{};
    clap_process process_{};
};

} // namespace kit::vst3
