/*
 * Drives one plug-in bundle through lilv, as a host would. A single World finds the plug-in and a
 * single UridMap numbers the URIs; every Instance shares both. An Instance owns the memory behind
 * its ports: callers write samples and control values there, run() lets the plug-in process them
 * in place, and results are read from the same buffers. State travels two ways, through the
 * plug-in's own save and restore callbacks or through lilv snapshots that also read and write the
 * control values. Ports are connected before activation, and the instance is unusable after
 * cleanup().
 */
#include "tests/lv2/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lv2test {

namespace {

// Ports 0 and 1 are the input, 2 and 3 the sidechain, 4 and 5 the output; latency and the
// parameters follow.
constexpr std::size_t audioPorts = 6;
constexpr std::size_t timeWords = 512; // room for a few positions

// The store callback for a save: the handle is a pair that receives the bytes and the URI of their
// type. Key and flags are ignored, so if the plug-in stores several values, the last one stays.
LV2_State_Status storeText(LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size,
                           std::uint32_t type, std::uint32_t) {
    auto& stored = *static_cast<std::pair<std::string, std::string>*>(handle);
    stored.first.assign(static_cast<const char*>(value), size);
    stored.second = urids().uri(type);
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface& stateInterface(LilvInstance* instance) {
    const auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (!state)
        throw std::runtime_error("no state interface");
    return *state;
}

} // namespace

// Both C structs carry this as their handle, so a copied map would still call back into the
// original; that is why copying is deleted.
UridMap::UridMap()
    : map_{this, [](LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*>(self)->id(uri); }},
      unmap_{this, [](LV2_URID_Unmap_Handle self, LV2_URID id) { return static_cast<UridMap*>(self)->uri(id); }} {}

// Numbers are the position in uris_ plus one, because LV2 reserves 0 for no URID: the first URI
// gets 1, the second 2. Entries are never removed or reordered, or numbers already handed out
// would change meaning.
LV2_URID UridMap::id(const char* uri) {
    const auto found = std::find(uris_.begin(), uris_.end(), uri);
    if (found != uris_.end())
        return static_cast<LV2_URID>(found - uris_.begin()) + 1;
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* UridMap::uri(LV2_URID id) const {
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

UridMap& urids() {
    static UridMap map;
    return map;
}

World::World() : world_(lilv_world_new()) {
    // The trailing slash matters: lilv expects a bundle URI to name a directory. Just this bundle
    // is loaded, so plug-ins installed on the machine play no part.
    Node bundle(lilv_new_file_uri(world_, nullptr, PUMO_LV2_BUNDLE "/"));
    lilv_world_load_bundle(world_, bundle.get());
    const Node uri = this->uri(pumoUri);
    pumo_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri.get());
    if (!pumo_)
        throw std::runtime_error("lilv finds no " + std::string(pumoUri) + " in " PUMO_LV2_BUNDLE);
}

World::~World() {
    // Frees the plug-in description too, since pumo_ points into the world.
    lilv_world_free(world_);
}

World& world() {
    static World instance;
    return instance;
}

Instance::Instance(Sidechain sidechain, double sampleRate, std::optional<std::int32_t> maxBlockLength) {
    const LilvPlugin* plugin = world().pumo();
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    ports_.assign(count, 0.0f);
    // Fills one default per port; lilv writes NaN where a port declares none. From here ports_
    // must not be resized, as the plug-in is given addresses inside it.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, ports_.data());
    audio_.assign(audioPorts, std::vector<float>(maxFrames, 0.0f));

    const LV2_Feature map{LV2_URID__map, urids().map()};
    const LV2_Feature unmap{LV2_URID__unmap, urids().unmap()};
    const std::int32_t length = maxBlockLength.value_or(0);
    // The all-zero entry ends the list. The array and length are locals, so they are valid only
    // until the constructor returns.
    const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids().id(LV2_BUF_SIZE__maxBlockLength),
                                           sizeof length, urids().id(LV2_ATOM__Int), &length},
                                          {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* withOptions[] = {&map, &unmap, &optionsFeature, nullptr};
    const LV2_Feature* withoutOptions[] = {&map, &unmap, nullptr};
    // Presence decides, not value: a given 0 or -5 is still passed on as an option, while nullopt
    // leaves the options feature out.
    instance_ = lilv_plugin_instantiate(plugin, sampleRate, maxBlockLength ? withOptions : withoutOptions);
    if (!instance_)
        throw std::runtime_error("the plug-in made no instance");
    for (std::uint32_t port = 0; port < audioPorts; ++port) {
        // Stereo connects all six ports, LeftOnly gives port 3 null, None gives ports 2 and 3
        // null. The buffers exist in every case, so writing to sidechain() is harmless even when
        // unconnected.
        const bool unconnected =
            (port == 2 && sidechain == Sidechain::None) || (port == 3 && sidechain != Sidechain::Stereo);
        lilv_instance_connect_port(instance_, port, unconnected ? nullptr : audio_[port].data());
    }
    lilv_instance_connect_port(instance_, latencyPort, &ports_[latencyPort]);
    connectControls(true);
    time_.assign(timeWords, 0);
    clearTime();
    lilv_instance_connect_port(instance_, timePort(), time_.data());
    lilv_instance_activate(instance_);
}

Instance::~Instance() {
    cleanup();
}

// Covers the ports between latency and the time port. Disconnecting leaves the values in ports_,
// so they are there again on reconnecting.
void Instance::connectControls(bool connected) {
    for (std::size_t port = firstParam; port < timePort(); ++port)
        lilv_instance_connect_port(instance_, static_cast<std::uint32_t>(port), connected ? &ports_[port] : nullptr);
}

// Can be called twice: the null pointer makes the destructor's call do nothing after an explicit
// one.
void Instance::cleanup() {
    if (!instance_)
        return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
    instance_ = nullptr;
}

void Instance::run(std::uint32_t frames) {
    if (frames > maxFrames)
        throw std::out_of_range("block longer than the buffers");
    lilv_instance_run(instance_, frames);
    // A position therefore reaches exactly one run.
    clearTime();
}

void Instance::clearTime() {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(time_.data());
    sequence->atom.type = urids().id(LV2_ATOM__Sequence);
    // An atom's size leaves out its own header, so an empty sequence still counts the 8 bytes of
    // its body.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body = {0, 0};
}

void Instance::position(std::int64_t frame, float speed) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urids().map());
    // Writing begins at the start of the buffer, so a second call before run() replaces the first
    // position.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(time_.data()), time_.size() * sizeof time_[0]);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, urids().id(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, urids().id(LV2_TIME__frame));
    lv2_atom_forge_long(&forge, frame);
    lv2_atom_forge_key(&forge, urids().id(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, speed);
    // Frames close innermost first, the object before the sequence that holds it.
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
}

std::string Instance::savedText() {
    std::pair<std::string, std::string> stored;
    stateInterface(instance_).save(handle(), storeText, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    // Drops one terminating zero: eight stored bytes "mode=0\n" plus zero come back as seven
    // characters. If nothing was stored, the result is empty.
    if (!stored.first.empty() && stored.first.back() == '\0')
        stored.first.pop_back();
    return stored.first;
}

std::string Instance::savedType() {
    std::pair<std::string, std::string> stored;
    stateInterface(instance_).save(handle(), storeText, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return stored.second;
}

// Returns the plug-in's status, 0 for success. The terminating zero is part of the value, so "abc"
// is offered as 4 bytes.
int Instance::restoreText(const std::string& text) {
    struct Value {
        std::string bytes;
        LV2_URID key;
        LV2_URID type;
    } value{text + '\0', urids().id("urn:io.qe4:kit:state-text"), urids().id(LV2_ATOM__String)};
    const auto retrieve = [](LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) -> const void* {
        const auto& stored = *static_cast<const Value*>(handle);
        // Null tells the plug-in that no such property was saved.
        if (key != stored.key)
            return nullptr;
        *size = stored.bytes.size();
        *type = stored.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return stored.bytes.data();
    };
    return stateInterface(instance_).restore(handle(), retrieve, &value, 0, nullptr);
}

// Gives lilv a pointer into ports_, not a copy. For an unknown symbol it returns null and leaves
// size and type unset.
const void* Instance::portValue(const char* symbol, std::uint32_t* size, std::uint32_t* type) {
    const Node name(lilv_new_string(world().get(), symbol));
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world().pumo(), name.get());
    if (!port)
        return nullptr;
    *size = sizeof(float);
    *type = urids().id(LV2_ATOM__Float);
    return &ports_[lilv_port_get_index(world().pumo(), port)];
}

void Instance::setPortValue(const char* symbol, const void* value, std::uint32_t size, std::uint32_t type) {
    const Node name(lilv_new_string(world().get(), symbol));
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world().pumo(), name.get());
    // Unknown symbols and values that are not a float are skipped silently, leaving the port as it
    // was.
    if (port && size == sizeof(float) && type == urids().id(LV2_ATOM__Float))
        std::memcpy(&ports_[lilv_port_get_index(world().pumo(), port)], value, sizeof(float));
}

std::string Instance::lilvSnapshot() {
    const auto get = [](const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) {
        return static_cast<Instance*>(self)->portValue(symbol, size, type);
    };
    // Port values come from ports_ through the callback, so they include changes no run has seen
    // yet.
    LilvState* state =
        lilv_state_new_from_instance(world().pumo(), instance_, urids().map(), nullptr, nullptr, nullptr, nullptr, get,
                                     this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    if (!state)
        throw std::runtime_error("lilv made no snapshot");
    char* text =
        lilv_state_to_string(world().get(), urids().map(), urids().unmap(), state, "urn:test:snapshot", "file:///tmp/");
    lilv_state_free(state);
    std::string turtle = text ? text : "";
    lilv_free(text);
    return turtle;
}

// Port values land in ports_, where the plug-in meets them at the next run().
void Instance::restoreLilvSnapshot(const std::string& turtle) {
    LilvState* state = lilv_state_new_from_string(world().get(), urids().map(), turtle.c_str());
    if (!state)
        throw std::runtime_error("lilv read no snapshot");
    const auto set = [](const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type) {
        static_cast<Instance*>(self)->setPortValue(symbol, value, size, type);
    };
    lilv_state_restore(state, instance_, set, this, 0, nullptr);
    lilv_state_free(state);
}

} // namespace lv2test
