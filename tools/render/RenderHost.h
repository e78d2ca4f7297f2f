#pragma once

#include "kit/core/Clap.h"
#include "tools/host/ModuleLoader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace render {

inline constexpr const char* pumoPluginId = "io.qe4.pumo";
inline constexpr std::uint32_t blockFrames = 512;

// A host that offers no extension; it must outlive the instances made with it.
clap_host_t renderHost();

// A value as a host sets it, in the parameter's own units.
struct ParamValue {
    std::uint32_t id;
    double value;
};

struct InputChannels {
    const float* left;
    const float* right;
};

struct OutputChannels {
    float* left;
    float* right;
};

// Undoes each stage an instance reached, last first.
struct InstanceShutdown {
    bool activated = false;
    bool processing = false;
    void operator()(const clap_plugin_t* plugin) const noexcept;
};

// An instance of Pumo through its whole life: created and initialised here, started on
// demand, and stopped, deactivated and destroyed in that order when it goes.
class PluginInstance {
public:
    // Throws UsageError when the module offers no Pumo.
    PluginInstance(const tools::ClapModule& module, const clap_host_t& host);

    // The plug-in's own reading of typed text; nothing when it cannot read it.
    std::optional<double> valueFromText(std::uint32_t id, const std::string& text) const;
    std::string textOf(std::uint32_t id, double value) const;
    // Empty when the plug-in has no such parameter.
    std::string paramName(std::uint32_t id) const;
    const clap_plugin_t* clapPlugin() const { return plugin_.get(); }

    // Activates for blocks of up to blockFrames and starts processing; once per instance.
    void start(double sampleRate);
    // The changes take effect at the block's first frame; frames is at most blockFrames.
    // transport: the host's timeline, if it has one playing.
    void process(InputChannels input, InputChannels sidechain, OutputChannels output, std::uint32_t frames,
                 std::span<const ParamValue> changes, std::int64_t steadyTime,
                 const clap_event_transport_t* transport = nullptr);

private:
    // The host's input buffers are its own: the plug-in is handed copies it may not change.
    using ChannelBlock = std::array<float, blockFrames>;

    InstanceShutdown& stage() { return plugin_.get_deleter(); }

    std::unique_ptr<const clap_plugin_t, InstanceShutdown> plugin_;
    const clap_plugin_params_t* params_ = nullptr;
    std::array<ChannelBlock, 4> inputCopies_{};  // main left, right, sidechain left, right
    std::vector<clap_event_param_value> events_; // kept, so that a block allocates nothing
};

} // namespace render
