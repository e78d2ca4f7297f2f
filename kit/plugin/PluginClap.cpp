// The CLAP face of kit::Plugin: static callback tables that find the object
// through plugin_data. No exception leaves a callback.
#include "kit/plugin/Guarded.h"
#include "kit/plugin/Plugin.h"
#include "kit/plugin/PluginGui.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {

namespace {

// Turns the host's C calls into calls on the Plugin object behind plugin_data, checking arguments
// and converting between C buffers and C++ types on the way. fillClapCallbacks installs the
// lifecycle and processing callbacks in the clap_plugin; the host then asks clapExtension by id
// for the tables of latency, rendering, parameters, state, ports, gui and timer. The tables are
// constant and hold no instance data, so instances share them. Callbacks that build strings or
// activate run inside guarded, where false is the answer if something throws.
Plugin& self(const clap_plugin* plugin) {
    return *Plugin::from(plugin);
}

// string_view::copy, unlike memcpy, is defined for an empty view without data.
void copyText(char* destination, std::size_t capacity, std::string_view text) {
    // One byte is kept back for the terminator and longer text is cut: with capacity 4, "-12.5"
    // arrives as "-12". The capacity must be at least 1, because 0 - 1 would wrap to a huge
    // length.
    const std::size_t length = text.copy(destination, capacity - 1);
    destination[length] = '\0';
}

// clap_plugin

bool CLAP_ABI pluginInit(const clap_plugin*) {
    return true;
}

// The virtual destructor destroys the derived product too. The clap_plugin is a member of the
// object, so the host's own pointer dies with it.
void CLAP_ABI pluginDestroy(const clap_plugin* plugin) {
    delete Plugin::from(plugin);
}

// The host's minimum block size is dropped; the maximum alone is passed on.
bool CLAP_ABI pluginActivate(const clap_plugin* plugin, double sampleRate, std::uint32_t, std::uint32_t maxFrames) {
    return guarded([&] { return self(plugin).clapActivate(sampleRate, maxFrames); }, false);
}

// Nothing is released here: sampleRate() and latency() keep answering with their last values.
void CLAP_ABI pluginDeactivate(const clap_plugin*) {}

bool CLAP_ABI pluginStartProcessing(const clap_plugin*) {
    return true;
}

// Ends the state in which blocks count as running, so that later value changes can settle at once
// instead of starting a ramp.
void CLAP_ABI pluginStopProcessing(const clap_plugin* plugin) {
    self(plugin).clapStopProcessing();
}

void CLAP_ABI pluginReset(const clap_plugin* plugin) {
    self(plugin).reset();
}

clap_process_status CLAP_ABI pluginProcess(const clap_plugin* plugin, const clap_process* process) {
    return self(plugin).clapProcess(process);
}

const void* CLAP_ABI pluginGetExtension(const clap_plugin* plugin, const char* id) {
    // A string_view must not be built from a null pointer, so a null id is answered before the
    // conversion.
    return id ? self(plugin).clapExtension(id) : nullptr;
}

void CLAP_ABI pluginOnMainThread(const clap_plugin*) {}

// clap.latency

std::uint32_t CLAP_ABI latencyGet(const clap_plugin* plugin) {
    // This is the stored latency, not latencySamples(): when the product's figure moves away from
    // it, reportLatencyChange asks for a restart.
    return self(plugin).latency();
}

const clap_plugin_latency latencyExtension{latencyGet};

// clap.render

bool CLAP_ABI renderHasHardRealtimeRequirement(const clap_plugin*) {
    return false;
}

bool CLAP_ABI renderSet(const clap_plugin*, clap_plugin_render_mode) {
    // Both render modes are accepted and nothing is switched, so offline and realtime rendering
    // take the same path.
    return true;
}

const clap_plugin_render renderExtension{renderHasHardRealtimeRequirement, renderSet};

// clap.params

std::uint32_t CLAP_ABI paramsCount(const clap_plugin* plugin) {
    return static_cast<std::uint32_t>(self(plugin).params().count());
}

clap_param_info_flags flagsOf(const ParamInfo& record) {
    // Hidden and automatable exclude each other: a hidden parameter is not offered for automation.
    clap_param_info_flags flags = record.hidden ? CLAP_PARAM_IS_HIDDEN : CLAP_PARAM_IS_AUTOMATABLE;
    if (record.isStepped())
        flags |= CLAP_PARAM_IS_STEPPED;
    if (record.unit == ParamUnit::Choice)
        flags |= CLAP_PARAM_IS_ENUM;
    return flags;
}

// The index is a position in the record table, whereas the other parameter callbacks take the
// record's id; the two need not be equal.
bool CLAP_ABI paramsGetInfo(const clap_plugin* plugin, std::uint32_t index, clap_param_info* info) {
    const auto records = self(plugin).params().records();
    if (!info || index >= records.size())
        return false;
    const ParamInfo& record = records[index];
    *info = clap_param_info{};
    info->id = record.id;
    info->flags = flagsOf(record);
    // No cookie is needed, since incoming events are matched by param_id.
    info->cookie = nullptr;
    copyText(info->name, sizeof info->name, record.name);
    copyText(info->module, sizeof info->module, {});
    info->min_value = record.min;
    info->max_value = record.max;
    info->default_value = record.defaultValue;
    return true;
}

bool CLAP_ABI paramsGetValue(const clap_plugin* plugin, clap_id id, double* value) {
    const ParamStore& params = self(plugin).params();
    // An unknown id is refused before the store is read, and the host's value stays untouched.
    if (!value || !params.find(id))
        return false;
    *value = params.get(id);
    return true;
}

bool CLAP_ABI paramsValueToText(const clap_plugin* plugin, clap_id id, double value, char* buffer, std::uint32_t size) {
    return guarded(
        [&] {
            const ParamInfo* record = self(plugin).params().info(id);
            // No parameter takes a NaN, so none has a text for it.
            if (!record || !buffer || size == 0 || std::isnan(value))
                return false;
            // The size was checked above, as copyText needs room for the terminator.
            copyText(buffer, size, self(plugin).paramText(*record, value));
            return true;
        },
        false);
}

bool CLAP_ABI paramsTextToValue(const clap_plugin* plugin, clap_id id, const char* text, double* value) {
    return guarded(
        [&] {
            const ParamInfo* record = self(plugin).params().info(id);
            if (!record || !text || !value)
                return false;
            // Parsing goes through an optional so that the host's value is written on success
            // alone.
            const std::optional<double> parsed = self(plugin).paramFromText(*record, text);
            if (!parsed)
                return false;
            *value = *parsed;
            return true;
        },
        false);
}

void CLAP_ABI paramsFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) {
    self(plugin).clapFlush(in, out);
}

const clap_plugin_params paramsExtension{paramsCount,       paramsGetInfo,     paramsGetValue,
                                         paramsValueToText, paramsTextToValue, paramsFlush};

// clap.state

bool CLAP_ABI stateSave(const clap_plugin* plugin, const clap_ostream* stream) {
    return guarded(
        [&] {
            if (!stream || !stream->write)
                return false;
            // The text is complete before the first write, so an exception while building it
            // leaves the stream untouched.
            const std::string text = self(plugin).saveState();
            std::size_t written = 0;
            while (written < text.size()) {
                const std::int64_t n = stream->write(stream, text.data() + written, text.size() - written);
                // Zero counts as failure as well; otherwise a stream that accepts nothing would
                // keep this loop running forever.
                if (n <= 0)
                    return false;
                // A stream may take less than it was offered: 10000 bytes can go out as 4096, 4096
                // and 1808. The clamp keeps written within the text even if the stream claims more
                // than it was given.
                written += std::min(static_cast<std::size_t>(n), text.size() - written);
            }
            return true;
        },
        false);
}

bool CLAP_ABI stateLoad(const clap_plugin* plugin, const clap_istream* stream) {
    return guarded(
        [&] {
            if (!stream || !stream->read)
                return false;
            // Everything is collected before loadState sees it, so a read error midway leaves the
            // current setting as it was.
            std::string text;
            char buffer[4096];
            for (;;) {
                const std::int64_t n = stream->read(stream, buffer, sizeof buffer);
                if (n < 0)
                    return false;
                if (n == 0)
                    break;
                // The count comes from the host; the clamp stops append from reading past the
                // buffer.
                text.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer));
            }
            return self(plugin).loadState(text);
        },
        false);
}

const clap_plugin_state stateExtension{stateSave, stateLoad};

// clap.audio-ports

std::uint32_t CLAP_ABI audioPortsCount(const clap_plugin* plugin, bool isInput) {
    return isInput && self(plugin).hasSidechain() ? 2 : 1;
}

bool CLAP_ABI audioPortsGet(const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_audio_port_info* info) {
    // The count for the same direction is the bound, so index 1 is valid just for inputs with a
    // sidechain.
    if (!info || index >= audioPortsCount(plugin, isInput))
        return false;
    const bool main = index == 0;
    *info = clap_audio_port_info{};
    info->id = index;
    copyText(info->name, sizeof info->name, !isInput ? "Output" : main ? "Input" : "Sidechain");
    info->flags = main ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // The main input and output both have id 0 and name each other as a pair, which lets the host
    // use one buffer for both. The sidechain has no partner.
    info->in_place_pair = main ? 0 : CLAP_INVALID_ID;
    return true;
}

const clap_plugin_audio_ports audioPortsExtension{audioPortsCount, audioPortsGet};

} // namespace

// desc and plugin_data are not set here; plugin_data must point to the Plugin before a callback
// runs, because self() reads it.
void fillClapCallbacks(clap_plugin& plugin) {
    plugin.init = pluginInit;
    plugin.destroy = pluginDestroy;
    plugin.activate = pluginActivate;
    plugin.deactivate = pluginDeactivate;
    plugin.start_processing = pluginStartProcessing;
    plugin.stop_processing = pluginStopProcessing;
    plugin.reset = pluginReset;
    plugin.process = pluginProcess;
    plugin.get_extension = pluginGetExtension;
    plugin.on_main_thread = pluginOnMainThread;
}

// Ids are compared by content, not by address. The tables have static storage, so the host may
// keep the pointers; null means the extension is not supported.
const void* Plugin::clapExtension(std::string_view id) const {
    if (id == CLAP_EXT_LATENCY)
        return &latencyExtension;
    if (id == CLAP_EXT_RENDER)
        return &renderExtension;
    if (id == CLAP_EXT_PARAMS)
        return &paramsExtension;
    if (id == CLAP_EXT_STATE)
        return &stateExtension;
    if (id == CLAP_EXT_AUDIO_PORTS)
        return &audioPortsExtension;
    if (id == CLAP_EXT_GUI)
        return guiExtension();
    if (id == CLAP_EXT_TIMER_SUPPORT)
        return timerExtension();
    return nullptr;
}

} // namespace kit
