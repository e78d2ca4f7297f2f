#pragma once

// One LV2 instance: a thin adapter over the product's kit::Plugin. The
// plug-in object sees a CLAP host of the adapter's own; run turns the
// control ports into parameter values at the block start and the audio
// ports into one process call; the state is the plug-in's state text.
#include "kit/lv2/TimePosition.h"
#include "kit/lv2_turtle/Bundle.h"
#include "kit/lv2_turtle/Ports.h"
#include "kit/plugin/Plugin.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit::lv2 {

// A product's LV2 plug-in: its bundle record and how to make its object.
struct PluginType {
    const Bundle& bundle;
    std::unique_ptr<Plugin> (*create)(const clap_host* host, const clap_plugin_descriptor* descriptor);
};

// What the instance passes on to its editors (main thread).
class EditorLink {
public:
    virtual void requestResize(std::uint32_t width, std::uint32_t height) = 0;
    // A newer editor of the instance took the plug-in object's window.
    virtual void windowTaken() = 0;
    // The instance goes before its editor: the editor must not touch it again.
    virtual void instanceGone() = 0;

protected:
    ~EditorLink() = default;
};

class Instance {
public:
    // Throws when the plug-in object cannot be made, or the sample rate is no finite positive number.
    // maxFrames: the largest block the host runs, where it says.
    Instance(const PluginType& type, double sampleRate, const LV2_URID_Map& map,
             std::optional<std::uint32_t> maxFrames = std::nullopt);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Audio thread (run, connectPort) and instantiation class (the rest), as LV2 has them.
    void connectPort(std::uint32_t port, void* data) noexcept;
    void activate();
    void deactivate() noexcept;
    void run(std::uint32_t frames) noexcept;
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) const;
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    Plugin& plugin() { return *plugin_; }

    // Editor side (main thread). A host may open several editors on one
    // instance; the newest holds the plug-in object's window.
    void attachEditor(EditorLink& link);
    void detachEditor(const EditorLink& link);
    // True once after the plug-in object moved values by itself (a restore,
    // an undo): the host's ports may still hold the old ones.
    bool takeValuesMoved() { return valuesMoved_.exchange(false, std::memory_order_acq_rel); }

private:
    friend struct HostCallbacks;

    // The parameter changes of one block, as CLAP input events at frame 0.
    struct BlockEvents {
        clap_input_events list{};
        std::vector<clap_event_param_value> events;
        std::uint32_t count = 0;
    };

    void takeControlPorts(bool afterRestore) noexcept;

    double sampleRate_;
    std::uint32_t maxFrames_;
    LV2_URID stateKey_;
    LV2_URID stringType_;
    clap_host host_;
    std::unique_ptr<Plugin> plugin_;
    std::array<float*, FirstParam> audio_{};
    float* latency_ = nullptr;
    const LV2_Atom_Sequence* timeIn_ = nullptr;
    TimePosition time_;
    std::vector<const float*> controls_;
    std::vector<float> taken_;     // audio thread: each control port's value when last read
    std::vector<float> atRestore_; // each control port's value when the state was restored, if connected then
    std::array<float*, 2> inputChannels_{};
    std::array<float*, 2> sidechainChannels_{};
    std::array<float*, 2> outputChannels_{};
    BlockEvents blockEvents_;
    clap_output_events discardedEvents_{};
    std::atomic<bool> restored_{false};
    std::atomic<bool> valuesMoved_{false};
    std::vector<EditorLink*> editors_; // the newest last
};

} // namespace kit::lv2
