/*
 * Drives one CLAP plug-in instance from creation to destruction for offline rendering.
 * Construction creates and initialises it and fetches its parameter extension, start activates it
 * and begins processing, and process wraps one block's channels and parameter changes in CLAP
 * structures. The stages reached are kept in the deleter of the owning pointer, so an exception on
 * the way undoes just what was done. start has to come before process.
 */
#include "tools/render/RenderHost.h"

#include "tools/host/SilentHost.h"
#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace render {

namespace {

// Never returns null: both ways of getting nothing end in UsageError, so the constructor can use
// the result at once.
const clap_plugin_t* createPlugin(const tools::ClapModule& module, const clap_host_t& host) {
    const clap_plugin_factory_t* factory = module.pluginFactory();
    if (factory == nullptr) {
        throw UsageError("the module offers no plug-in factory");
    }
    const clap_plugin_t* plugin = factory->create_plugin(factory, &host, pumoPluginId);
    if (plugin == nullptr) {
        throw UsageError(std::string("the module offers no ") + pumoPluginId);
    }
    return plugin;
}

clap_event_param_value paramEvent(const ParamValue& change) {
    clap_event_param_value event{};
    // The second field is the event's time within the block: 0 puts the change at the first frame.
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = change.id;
    event.cookie = nullptr;
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the value goes to the
    // parameter as a whole and not to one voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = change.value;
    return event;
}

using EventSpan = std::span<const clap_event_param_value>;

// The list keeps the address of the caller's span and copies nothing, so the span and the events
// under it must stay in place until the plug-in's process returns. The lambdas capture nothing, as
// they must to become C function pointers; ctx carries the state instead.
clap_input_events_t inputEvents(EventSpan& events) {
    return {&events,
            [](const clap_input_events_t* list) {
                return static_cast<std::uint32_t>(static_cast<const EventSpan*>(list->ctx)->size());
            },
            [](const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t* {
                return &(*static_cast<const EventSpan*>(list->ctx))[index].header;
            }};
}

// What the plug-in reports back is of no use to an offline render.
clap_output_events_t discardedEvents() {
    // True tells the plug-in that its event was taken; false would report a failed push.
    return {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
}

} // namespace

clap_host_t renderHost() {
    return tools::silentHost("pumo-render");
}

// CLAP wants processing stopped before deactivation, and deactivation before destruction. If
// activation worked but start_processing failed, only deactivate and destroy run.
void InstanceShutdown::operator()(const clap_plugin_t* plugin) const noexcept {
    if (processing) {
        plugin->stop_processing(plugin);
    }
    if (activated) {
        plugin->deactivate(plugin);
    }
    plugin->destroy(plugin);
}

PluginInstance::PluginInstance(const tools::ClapModule& module, const clap_host_t& host)
    : plugin_(createPlugin(module, host)) {
    // plugin_ owns the instance by now, so this throw still destroys it, as CLAP demands after a
    // failed init.
    if (!plugin_->init(plugin_.get())) {
        throw std::runtime_error("the plug-in failed to initialise");
    }
    // Extensions may be asked for only once init has succeeded.
    params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_.get(), CLAP_EXT_PARAMS));
    if (params_ == nullptr) {
        throw UsageError("the plug-in offers no parameters");
    }
    // Nothing waits for the audio here: a plug-in may take its time, or its better-sounding path.
    if (const auto* renderMode =
            static_cast<const clap_plugin_render_t*>(plugin_->get_extension(plugin_.get(), CLAP_EXT_RENDER))) {
        renderMode->set(plugin_.get(), CLAP_RENDER_OFFLINE);
    }
}

std::optional<double> PluginInstance::valueFromText(std::uint32_t id, const std::string& text) const {
    double value = 0.0;
    if (!params_->text_to_value(plugin_.get(), id, text.c_str(), &value)) {
        return std::nullopt;
    }
    return value;
}

std::string PluginInstance::textOf(std::uint32_t id, double value) const {
    std::array<char, 64> text{};
    // A value the plug-in cannot put into words is shown as a plain number.
    if (!params_->value_to_text(plugin_.get(), id, value, text.data(), static_cast<std::uint32_t>(text.size()))) {
        return std::to_string(value);
    }
    // Ends the text even if the plug-in filled all 64 characters.
    text.back() = '\0';
    return text.data();
}

// CLAP lists parameters by index, and an index need not equal the id, hence the search.
std::string PluginInstance::paramName(std::uint32_t id) const {
    const std::uint32_t count = params_->count(plugin_.get());
    for (std::uint32_t index = 0; index < count; ++index) {
        clap_param_info_t info{};
        if (params_->get_info(plugin_.get(), index, &info) && info.id == id) {
            // The search for the terminator stops at the end of the field, so a name that fills it
            // completely is not read past.
            return {info.name, std::find(info.name, info.name + sizeof info.name, '\0')};
        }
    }
    return {};
}

void PluginInstance::start(double sampleRate) {
    if (stage().activated) {
        throw std::logic_error("an instance is started once");
    }
    if (!plugin_->activate(plugin_.get(), sampleRate, 1, blockFrames)) {
        throw std::runtime_error("the plug-in failed to activate at " + std::to_string(sampleRate) + " Hz");
    }
    // Recorded before the next call can fail, so that the deleter knows to deactivate.
    stage().activated = true;
    if (!plugin_->start_processing(plugin_.get())) {
        throw std::runtime_error("the plug-in failed to start processing");
    }
    stage().processing = true;
}

void PluginInstance::process(InputChannels input, InputChannels sidechain, OutputChannels output, std::uint32_t frames,
                             std::span<const ParamValue> changes, std::int64_t steadyTime,
                             const clap_event_transport_t* transport) {
    const std::array sources{input.left, input.right, sidechain.left, sidechain.right};
    std::array<float*, 4> copies{};
    for (std::size_t channel = 0; channel < sources.size(); ++channel) {
        // Each copy holds blockFrames samples: a larger frames would write past it, and the caller
        // keeps that bound.
        std::copy_n(sources[channel], frames, inputCopies_[channel].begin());
        copies[channel] = inputCopies_[channel].data();
    }
    std::array<float*, 2> outputs{output.left, output.right};
    // Two stereo ports share the array of four pointers: the main input takes entries 0 and 1, the
    // sidechain 2 and 3. The null is the place for 64-bit samples, which are not used.
    std::array<clap_audio_buffer_t, 2> inputBuffers{
        {{copies.data(), nullptr, 2, 0, 0}, {copies.data() + 2, nullptr, 2, 0, 0}}};
    clap_audio_buffer_t outputBuffer{outputs.data(), nullptr, 2, 0, 0};

    events_.clear();
    std::transform(changes.begin(), changes.end(), std::back_inserter(events_), paramEvent);
    // Taken after the events are filled in, since a growing vector may move them, and kept in a
    // named variable because inEvents points to it.
    EventSpan eventSpan(events_);
    const clap_input_events_t inEvents = inputEvents(eventSpan);
    const clap_output_events_t outEvents = discardedEvents();

    clap_process_t process{};
    process.steady_time = steadyTime;
    process.frames_count = frames;
    process.transport = transport;
    process.audio_inputs = inputBuffers.data();
    process.audio_outputs = &outputBuffer;
    process.audio_inputs_count = static_cast<std::uint32_t>(inputBuffers.size());
    process.audio_outputs_count = 1;
    process.in_events = &inEvents;
    process.out_events = &outEvents;
    // Only an error stops the render. Other statuses, such as a wish to sleep, are ignored, and
    // the next block is processed as usual.
    if (plugin_->process(plugin_.get(), &process) == CLAP_PROCESS_ERROR) {
        throw std::runtime_error("the plug-in reported a processing error");
    }
}

} // namespace render
