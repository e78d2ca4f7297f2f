#pragma once

// A stand-in LV2 host built on lilv: it finds the built Pumo.lv2 the way a
// host's scan does, instantiates it with the features a host gives, connects
// every port to buffers of its own and saves and restores state both
// through the plug-in's state interface and through lilv's own snapshots,
// as hosts keep them in their sessions. Single-threaded.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lv2test {

inline constexpr const char* pumoUri = "urn:io.qe4:pumo";
inline constexpr const char* pumoUiUri = "urn:io.qe4:pumo:ui";

// URIDs as a host hands them out: one number per URI, for the whole process.
class UridMap {
public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }
    LV2_URID id(const char* uri);
    const char* uri(LV2_URID id) const;

private:
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

UridMap& urids();

struct NodeFree {
    void operator()(LilvNode* node) const noexcept { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

// The lilv world with the LV2 specifications and the built bundle.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return world_; }
    const LilvPlugin* pumo() const { return pumo_; }
    Node uri(const char* text) const { return Node(lilv_new_uri(world_, text)); }

private:
    LilvWorld* world_;
    const LilvPlugin* pumo_ = nullptr;
};

World& world();

enum class Sidechain { Stereo, LeftOnly, None };

// One instance of the plug-in with the host's buffers. Control ports start at
// the Turtle's defaults; the instance is activated until it goes.
class Instance {
public:
    static constexpr std::uint32_t maxFrames = 8192;

    // maxBlockLength: the host's option of that name, if it gives one.
    explicit Instance(Sidechain sidechain = Sidechain::Stereo, double sampleRate = 48000.0,
                      std::optional<std::int32_t> maxBlockLength = std::nullopt);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A control port by parameter index (table order).
    float& control(std::size_t param) { return ports_[firstParam + param]; }
    std::span<float> input(std::size_t channel) { return audio(channel); }
    std::span<float> sidechain(std::size_t channel) { return audio(2 + channel); }
    std::span<float> output(std::size_t channel) { return audio(4 + channel); }
    float latency() const { return ports_[latencyPort]; }
    // The next run's time port holds one time:Position at its first frame:
    // the timeline at frame, rolling at speed.
    void position(std::int64_t frame, float speed);
    // Runs and then empties the time port, as hosts send positions when the timeline moves.
    void run(std::uint32_t frames);
    // The control ports to the host's values, or to nothing, as before a host connects them.
    void connectControls(bool connected);
    // The host cleans the instance up before this object goes: nothing reaches it after.
    void cleanup();

    // Through the plug-in's state interface: the stored text without its
    // terminating zero, and a restore of one text.
    std::string savedText();
    std::string savedType();
    int restoreText(const std::string& text);

    // Through lilv, as a host keeps state in its session: a snapshot with
    // the port values, written as Turtle, and that Turtle restored.
    std::string lilvSnapshot();
    void restoreLilvSnapshot(const std::string& turtle);

    LV2_Handle handle() const { return lilv_instance_get_handle(instance_); }

private:
    static constexpr std::size_t latencyPort = 6;
    static constexpr std::size_t firstParam = 7;

    std::span<float> audio(std::size_t port) { return audio_[port]; }
    void clearTime();
    // The last port: the time positions, after the parameters.
    std::uint32_t timePort() const { return static_cast<std::uint32_t>(ports_.size() - 1); }
    const void* portValue(const char* symbol, std::uint32_t* size, std::uint32_t* type);
    void setPortValue(const char* symbol, const void* value, std::uint32_t size, std::uint32_t type);

    LilvInstance* instance_ = nullptr;
    std::vector<float> ports_;              // one value per port, for the control ports
    std::vector<std::vector<float>> audio_; // one buffer per audio port
    std::vector<std::uint64_t> time_;       // the time port's atom sequence, 8-byte aligned
};

} // namespace lv2test
