/*
 * Puts a CLAP plug-in object behind VST3's component, processor and controller interfaces, which
 * one Instance serves together. Host calls enter through the tables of InstanceCalls, and the
 * plug-in's calls to its own host enter through HostCalls. For a block, process turns the
 * parameter queues into one event list, points the CLAP buffers at the host's channels, converts
 * the time context and runs the plug-in. Edits travel the other way, from changeQueued to the
 * component handler. The host has to call setupProcessing before setActive, and process does
 * nothing until activation has succeeded.
 */
#include "kit/vst3/Instance.h"

#include "kit/plugin/Guarded.h"
#include "kit/vst3/Editor.h"
#include "kit/vst3_base/Utf16.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::vst3 {

namespace {

constexpr v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
constexpr std::int32_t stereoChannels = 2;
constexpr std::int32_t mainBus = 0;
constexpr std::int32_t sidechainBus = 1;
constexpr std::int32_t inputBusCount = 2;
constexpr std::int32_t outputBusCount = 1;
constexpr double beatTimeScale = static_cast<double>(CLAP_BEATTIME_FACTOR);
// Project times the CLAP seconds hold: about 68 years.
constexpr double farthestSeconds = 0x1p31;
// The host learns these needs through contextRequirements. A field that takeTransport starts to
// read belongs here too; the valid bits are still checked there, as they say what the host really
// filled in.
constexpr std::uint32_t contextNeeds = V3_PROCESS_CTX_NEED_PROJECT_TIME | V3_PROCESS_CTX_NEED_BAR_POSITION |
                                       V3_PROCESS_CTX_NEED_TEMPO | V3_PROCESS_CTX_NEED_TIME_SIG |
                                       V3_PROCESS_CTX_NEED_TRANSPORT_STATE;
constexpr std::int32_t stateChunk = 4096;

v3_result answer(bool yes) {
    return yes ? V3_OK : V3_FALSE;
}

// VST3 counts the steps between values, not the values: a stepped parameter from 0 to 3 has four
// values and a step count of 3. Zero marks a continuous parameter.
std::int32_t stepCountOf(const ParamInfo& record) {
    return record.isStepped() ? static_cast<std::int32_t>(std::lround(record.max - record.min)) : 0;
}

// A hidden parameter is marked read-only in place of automatable, so that the host neither shows
// it nor offers it for automation.
std::int32_t flagsOf(const ParamInfo& record) {
    std::int32_t flags = record.hidden ? V3_PARAM_IS_HIDDEN | V3_PARAM_READ_ONLY : V3_PARAM_CAN_AUTOMATE;
    if (record.unit == ParamUnit::Choice)
        flags |= V3_PARAM_IS_LIST;
    return flags;
}

// The unit a host shows beside a value; the value texts carry their own.
std::string_view unitOf(const ParamInfo& record) {
    switch (record.unit) {
    case ParamUnit::Decibels:
        return "dB";
    case ParamUnit::Percent:
        return "%";
    case ParamUnit::Frequency:
        return "Hz";
    case ParamUnit::Time:
        return "ms";
    default:
        return {};
    }
}

bool isStereoOnly(const v3_speaker_arrangement* arrangements, std::int32_t count) {
    // The scan reads count entries, so the caller has to check count against the known bus counts
    // first.
    return arrangements && std::all_of(arrangements, arrangements + count, [](auto a) { return a == stereo; });
}

// The CLAP frame reads only the channels it can: a bus it cannot read is none.
void take(clap_audio_buffer& buffer, const v3_audio_bus_buffers& bus) {
    // The samples stay in the host's memory and just the pointer is taken, so the buffer is good
    // for the current process call alone. A negative channel count becomes 0.
    buffer.data32 = bus.channel_buffers_32;
    buffer.channel_count = static_cast<std::uint32_t>(std::max(bus.num_channels, 0));
}

std::size_t lengthOf(const std::int16_t* text) {
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// CLAP keeps beats in fixed point with a factor of 2^31, so 2.5 quarters become 5368709120.
clap_beattime beatTimeOf(double quarters) {
    return static_cast<clap_beattime>(std::llround(quarters * beatTimeScale));
}

} // namespace

// The CLAP host the plug-in object sees. Its requests go where VST3 has them:
// a value rescan to the component handler, a resize to the open editor's
// plug-in frame, a latency change to a restart of the component, the host's
// menu items to the context menu its handler makes. No timer (the editor
// ticks on the host's run loop).
struct HostCalls {
    static Instance& of(const clap_host* host) { return *static_cast<Instance*>(host->host_data); }

    static void rescan(const clap_host* host, clap_param_rescan_flags flags) {
        if (flags & (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT))
            of(host).restartComponent(V3_RESTART_PARAM_VALUES_CHANGED);
    }
    static void clear(const clap_host*, clap_id, clap_param_clear_flags) {}
    // process takes the queued changes at every block; the handler had them already.
    static void requestFlush(const clap_host*) {}

    static void resizeHintsChanged(const clap_host*) {}
    static bool requestResize(const clap_host* host, std::uint32_t width, std::uint32_t height) {
        // This is null while no view exists, and the plug-in is then told that the resize was not
        // taken.
        Editor* editor = of(host).editor_;
        return editor && editor->requestResize(width, height);
    }
    static bool requestShow(const clap_host*) { return false; }
    static bool requestHide(const clap_host*) { return false; }
    static void closed(const clap_host*, bool) {}

    static void latencyChanged(const clap_host* host) { of(host).restartComponent(V3_RESTART_LATENCY_CHANGED); }

    static bool populate(const clap_host* host, const clap_context_menu_target* target,
                         const clap_context_menu_builder* builder) {
        return guarded([&] { return of(host).populateMenu(target, builder); }, false);
    }
    static bool perform(const clap_host* host, const clap_context_menu_target*, clap_id item) {
        return of(host).performMenuItem(item);
    }
    // The editor shows the host's items in its own menu.
    static bool canPopup(const clap_host*) { return false; }
    static bool popup(const clap_host*, const clap_context_menu_target*, std::int32_t, std::int32_t, std::int32_t) {
        return false;
    }

    static const void* extension(const clap_host*, const char* id) {
        // The tables are static because the plug-in may keep the pointers it gets. A null answer
        // is CLAP's way of saying that the host lacks an extension.
        static constexpr clap_host_params params{rescan, clear, requestFlush};
        static constexpr clap_host_gui gui{resizeHintsChanged, requestResize, requestShow, requestHide, closed};
        static constexpr clap_host_latency latency{latencyChanged};
        static constexpr clap_host_context_menu menu{populate, perform, canPopup, popup};
        if (!id)
            return nullptr;
        const std::string_view name(id);
        if (name == CLAP_EXT_PARAMS)
            return &params;
        if (name == CLAP_EXT_GUI)
            return &gui;
        if (name == CLAP_EXT_LATENCY)
            return &latency;
        if (name == CLAP_EXT_CONTEXT_MENU)
            return &menu;
        return nullptr;
    }
    // Audio thread: the restart waits for the main thread, at the editor's next tick.
    static void requestRestart(const clap_host* host) {
        // The store pairs with the exchange in restartIfRequested. Several requests between two
        // ticks become one restart.
        of(host).restartRequested_.store(true, std::memory_order_release);
    }
    // Stands in both the process and the callback slot of the CLAP host; neither request has an
    // effect here.
    static void request(const clap_host*) {}

    static std::uint32_t eventCount(const clap_input_events* list) {
        return static_cast<const Instance*>(list->ctx)->eventCount_;
    }
    static const clap_event_header* event(const clap_input_events* list, std::uint32_t index) {
        const auto& instance = *static_cast<const Instance*>(list->ctx);
        // The pointer leads into events_, which the next block's merge overwrites, so an event is
        // good for the current block alone.
        return index < instance.eventCount_ ? &instance.events_[index].header : nullptr;
    }
    // The editor's changes reached the host through the component handler.
    static bool discard(const clap_output_events*, const clap_event_header*) { return true; }
};

// The VST3 tables. No exception leaves a call.
struct InstanceCalls {
    static Instance& self(void* face) { return objectOf<Instance>(face); }
    static Plugin& plugin(void* face) { return *self(face).plugin_; }
    static const ParamInfo* record(void* face, v3_param_id id) { return plugin(face).params().info(id); }

    // FUnknown, the same for every face.
    static v3_result V3_API query(void* face, const v3_tuid iid, void** object) {
        return self(face).query(iid, object);
    }
    static std::uint32_t V3_API ref(void* face) { return self(face).ref(); }
    static std::uint32_t V3_API unref(void* face) { return self(face).unref(); }

    // IPluginBase, for component and controller alike.
    static v3_result V3_API initialize(void*, v3_funknown**) { return V3_OK; }
    static v3_result V3_API terminate(void* face) {
        // The window closes while the handler is still set, so a change reported during the
        // closing still has somewhere to go. The host's objects are let go here rather than in the
        // destructor, because the Instance lives on until its last reference is released.
        guarded([&] { plugin(face).closeEditor(); });
        self(face).hostMenu_.reset();
        self(face).handler_.reset();
        return V3_OK;
    }

    // IComponent
    static v3_result V3_API controllerClassId(void*, v3_tuid) { return notImplemented; }
    static v3_result V3_API setIoMode(void*, std::int32_t) { return V3_OK; }

    static std::int32_t V3_API busCount(void*, std::int32_t media, std::int32_t direction) {
        // There are no event buses, so the index checks in busInfo and activateBus turn down other
        // media through this zero. A direction other than V3_INPUT counts as output.
        if (media != V3_AUDIO)
            return 0;
        return direction == V3_INPUT ? inputBusCount : outputBusCount;
    }

    static v3_result V3_API busInfo(void* face, std::int32_t media, std::int32_t direction, std::int32_t index,
                                    v3_bus_info* info) {
        if (!info || index < 0 || index >= busCount(face, media, direction))
            return invalidArgument;
        *info = v3_bus_info{};
        info->media_type = V3_AUDIO;
        info->direction = direction;
        info->channel_count = stereoChannels;
        const bool main = index == mainBus;
        copyUtf16(direction == V3_OUTPUT ? "Output" : main ? "Input" : "Sidechain", info->bus_name);
        info->bus_type = main ? V3_MAIN : V3_AUX;
        // The sidechain starts inactive from the host's point of view, and the host switches it on
        // through activateBus.
        info->flags = main ? V3_DEFAULT_ACTIVE : 0;
        return V3_OK;
    }

    static v3_result V3_API routingInfo(void*, v3_routing_info*, v3_routing_info*) { return V3_FALSE; }

    static v3_result V3_API activateBus(void* face, std::int32_t media, std::int32_t direction, std::int32_t index,
                                        v3_bool state) {
        if (index < 0 || index >= busCount(face, media, direction))
            return invalidArgument;
        // The state of the main buses is accepted but not kept. process reads the sidechain flag
        // on its own, with no other data depending on it, so relaxed order is enough.
        if (direction == V3_INPUT && index == sidechainBus)
            self(face).sidechainActive_.store(state != 0, std::memory_order_relaxed);
        return V3_OK;
    }

    static v3_result V3_API setActive(void* face, v3_bool state) {
        Instance& instance = self(face);
        if (!state) {
            // The flag falls before the plug-in stops, so a process call that sees it returns
            // before it reaches the plug-in.
            instance.active_.store(false, std::memory_order_relaxed);
            instance.plugin_->clapStopProcessing();
            return V3_OK;
        }
        // The sample rate and block size are those setupProcessing stored; a new setup reaches the
        // plug-in at the next activation. A refusal or an exception leaves active_ false.
        const bool activated =
            guarded([&] { return instance.plugin_->clapActivate(instance.sampleRate_, instance.maxFrames_); }, false);
        instance.active_.store(activated, std::memory_order_relaxed);
        return answer(activated);
    }

    static v3_result V3_API setState(void* face, v3_bstream** stream) {
        if (!stream)
            return invalidArgument;
        return guarded(
            [&] {
                std::string text;
                char buffer[stateChunk];
                // A stream may give less than was asked for, so reading goes on until a call fails
                // or brings nothing. A state of 10000 bytes may arrive as 4096, 4096 and 1808, and
                // the empty read after that ends the loop.
                for (;;) {
                    std::int32_t read = 0;
                    if (v3_cpp_obj(stream)->read(stream, buffer, stateChunk, &read) != V3_OK || read <= 0)
                        break;
                    // The limit keeps the append inside buffer even when the host reports more
                    // bytes than were asked for.
                    text.append(buffer, static_cast<std::size_t>(std::min(read, stateChunk)));
                }
                return answer(plugin(face).loadState(text));
            },
            V3_FALSE);
    }

    static v3_result V3_API getState(void* face, v3_bstream** stream) {
        if (!stream)
            return invalidArgument;
        return guarded(
            [&] {
                std::string text = plugin(face).saveState();
                std::size_t written = 0;
                while (written < text.size()) {
                    // The stream counts in 32 bits, so one write offers no more than that holds.
                    // To a host that takes up to 4096 bytes at a time, a state of 10000 bytes is
                    // offered as 10000, then 5904, then 1808.
                    const auto size = static_cast<std::int32_t>(
                        std::min<std::size_t>(text.size() - written, std::numeric_limits<std::int32_t>::max()));
                    std::int32_t count = 0;
                    // A write that takes nothing counts as a failure, as the loop would otherwise
                    // never end.
                    if (v3_cpp_obj(stream)->write(stream, text.data() + written, size, &count) != V3_OK || count <= 0)
                        return V3_FALSE;
                    written += static_cast<std::size_t>(std::min(count, size));
                }
                return V3_OK;
            },
            V3_FALSE);
    }

    // IAudioProcessor
    static v3_result V3_API setBusArrangements(void*, v3_speaker_arrangement* inputs, std::int32_t inputCount,
                                               v3_speaker_arrangement* outputs, std::int32_t outputCount) {
        // The counts are tested before isStereoOnly reads the arrays, and that order keeps the
        // scan within them. Nothing is stored, because the buses are fixed: the answer just says
        // whether the proposal fits. A single input is accepted for a host that leaves the
        // sidechain out.
        const bool accepted = (inputCount == 1 || inputCount == inputBusCount) && outputCount == outputBusCount &&
                              isStereoOnly(inputs, inputCount) && isStereoOnly(outputs, outputCount);
        return answer(accepted);
    }

    static v3_result V3_API busArrangement(void* face, std::int32_t direction, std::int32_t index,
                                           v3_speaker_arrangement* arrangement) {
        if (!arrangement || index < 0 || index >= busCount(face, V3_AUDIO, direction))
            return invalidArgument;
        *arrangement = stereo;
        return V3_OK;
    }

    static v3_result V3_API canProcessSampleSize(void*, std::int32_t size) { return answer(size == V3_SAMPLE_32); }
    static std::uint32_t V3_API latencySamples(void* face) { return plugin(face).latency(); }

    static v3_result V3_API setupProcessing(void* face, v3_process_setup* setup) {
        // takeTransport divides by the sample rate, so it has to be finite and above zero. A
        // refused setup leaves the earlier values in place.
        if (!setup || setup->symbolic_sample_size != V3_SAMPLE_32 || !std::isfinite(setup->sample_rate) ||
            setup->sample_rate <= 0.0)
            return V3_FALSE;
        self(face).sampleRate_ = setup->sample_rate;
        // A block size of zero or less keeps the earlier limit.
        if (setup->max_block_size > 0)
            self(face).maxFrames_ = static_cast<std::uint32_t>(setup->max_block_size);
        return V3_OK;
    }

    static v3_result V3_API setProcessing(void* face, v3_bool state) {
        if (!state)
            plugin(face).clapStopProcessing();
        return V3_OK;
    }

    static v3_result V3_API process(void* face, v3_process_data* data) {
        return data ? self(face).process(*data) : invalidArgument;
    }
    static std::uint32_t V3_API tailSamples(void*) { return 0; }

    // IProcessContextRequirements
    static std::uint32_t V3_API contextRequirements(void*) { return contextNeeds; }

    // IEditController
    static v3_result V3_API setComponentState(void*, v3_bstream**) { return V3_OK; } // the component is us
    static v3_result V3_API controllerState(void*, v3_bstream**) { return V3_OK; }   // all of it is the component's

    static std::int32_t V3_API paramCount(void* face) {
        return static_cast<std::int32_t>(plugin(face).params().count());
    }

    static v3_result V3_API paramInfo(void* face, std::int32_t index, v3_param_info* info) {
        const auto records = plugin(face).params().records();
        if (!info || index < 0 || static_cast<std::size_t>(index) >= records.size())
            return invalidArgument;
        const ParamInfo& record = records[static_cast<std::size_t>(index)];
        *info = v3_param_info{};
        info->param_id = record.id;
        copyUtf16(record.name, info->title);
        copyUtf16(record.name, info->short_title);
        copyUtf16(unitOf(record), info->units);
        info->step_count = stepCountOf(record);
        info->default_normalised_value = record.toNormalized(record.defaultValue);
        info->unit_id = 0;
        info->flags = flagsOf(record);
        return V3_OK;
    }

    static v3_result V3_API stringForValue(void* face, v3_param_id id, double normalised, v3_str_128 output) {
        const ParamInfo* info = record(face, id);
        if (!info || !output || std::isnan(normalised))
            return invalidArgument;
        return guarded(
            [&] {
                // The 128 is the length of a v3_str_128 in UTF-16 units; the parameter has decayed
                // to a pointer, so the length has to be given here.
                copyUtf16(plugin(face).paramText(*info, info->fromNormalized(normalised)), {output, 128});
                return V3_OK;
            },
            V3_FALSE);
    }

    static v3_result V3_API valueForString(void* face, v3_param_id id, std::int16_t* input, double* output) {
        const ParamInfo* info = record(face, id);
        if (!info || !input || !output)
            return invalidArgument;
        return guarded(
            [&] {
                const std::optional<double> value = plugin(face).paramFromText(*info, utf8Of({input, lengthOf(input)}));
                // Text the plug-in cannot read leaves *output as it was.
                if (!value)
                    return V3_FALSE;
                *output = info->toNormalized(*value);
                return V3_OK;
            },
            V3_FALSE);
    }

    static double V3_API toPlain(void* face, v3_param_id id, double normalised) {
        // The return type has no room for an error, so an unknown id answers 0.0 here and in the
        // two functions below.
        const ParamInfo* info = record(face, id);
        return info ? info->fromNormalized(normalised) : 0.0;
    }

    static double V3_API toNormalised(void* face, v3_param_id id, double plain) {
        const ParamInfo* info = record(face, id);
        return info ? info->toNormalized(plain) : 0.0;
    }

    static double V3_API normalisedValue(void* face, v3_param_id id) {
        const ParamInfo* info = record(face, id);
        return info ? info->toNormalized(plugin(face).params().get(id)) : 0.0;
    }

    // A value the parameter already stands for stays exactly as it is: hosts
    // echo every edit back, and the round trip through [0, 1] may move it.
    static v3_result V3_API setNormalised(void* face, v3_param_id id, double normalised) {
        const ParamInfo* info = record(face, id);
        if (!info)
            return invalidArgument;
        ParamStore& params = plugin(face).params();
        // The comparison is made in normalised form because that is what the host was given. The
        // same conversion of the same stored value yields the same double, so an echo matches
        // exactly and set is skipped.
        if (info->toNormalized(params.get(id)) != normalised)
            params.set(id, info->fromNormalized(normalised));
        return V3_OK;
    }

    static v3_result V3_API setComponentHandler(void* face, v3_component_handler** handler) {
        self(face).handler_.take(handler);
        return V3_OK;
    }

    static v3_plugin_view** V3_API createView(void* face, const char* name) {
        // One view at a time is allowed, since the plug-in has one editor window to show. The
        // Editor's destructor clears editor_, so a host has to release the old view before it can
        // get a new one.
        if (!name || std::string_view(name) != "editor" || self(face).editor_)
            return nullptr;
        return guarded([&] { return Editor::open(self(face)); }, nullptr);
    }

    // The entries are matched to the interface by position, so their order has to follow the order
    // of its methods.
    static constexpr v3_component_cpp componentTable{
        {query, ref, unref},
        {initialize, terminate},
        {controllerClassId, setIoMode, busCount, busInfo, routingInfo, activateBus, setActive, setState, getState}};
    static constexpr v3_audio_processor_cpp processorTable{{query, ref, unref},
                                                           {setBusArrangements, busArrangement, canProcessSampleSize,
                                                            latencySamples, setupProcessing, setProcessing, process,
                                                            tailSamples}};
    static constexpr v3_process_context_requirements_cpp requirementsTable{{query, ref, unref}, {contextRequirements}};
    // controllerState stands in twice, for both setting and getting the controller's state.
    static constexpr v3_edit_controller_cpp controllerTable{
        {query, ref, unref},
        {initialize, terminate},
        {setComponentState, controllerState, controllerState, paramCount, paramInfo, stringForValue, valueForString,
         toPlain, toNormalised, normalisedValue, setNormalised, setComponentHandler, createView}};
};

// The faces and the CLAP host carry this object's address, which is how the static calls find
// their way back. The plug-in is made with a pointer to host_, so host_ has to live as long as it
// does. The buffers for points, queues and events get their full size here, so that collecting
// parameter changes in process needs no allocation.
Instance::Instance(const PluginType& type)
    : component_{&InstanceCalls::componentTable, this}, processor_{&InstanceCalls::processorTable, this},
      controller_{&InstanceCalls::controllerTable, this},
      requirements_{&InstanceCalls::requirementsTable, this}, host_{CLAP_VERSION,
                                                                    this,
                                                                    type.descriptor.name,
                                                                    "kit VST3",
                                                                    "",
                                                                    type.descriptor.version,
                                                                    HostCalls::extension,
                                                                    HostCalls::requestRestart,
                                                                    HostCalls::request,
                                                                    HostCalls::request},
      plugin_(type.create(&host_, &type.descriptor)), points_(maxBlockEvents), queues_(maxBlockQueues),
      events_(maxBlockEvents) {
    if (!plugin_)
        throw std::runtime_error("no plug-in object");
    plugin_->setEditObserver(this);
    eventList_ = {this, HostCalls::eventCount, HostCalls::event};
    discardedEvents_ = {this, HostCalls::discard};
    // CLAP takes -1 as no steady time. The pointers set here stay the same for the object's life;
    // process changes just the counts, the frame count and the transport between blocks.
    process_.steady_time = -1;
    process_.audio_inputs = inputs_.data();
    process_.audio_outputs = &output_;
    process_.in_events = &eventList_;
    process_.out_events = &discardedEvents_;
}

Instance::~Instance() {
    // The observer goes first, so that closing the window cannot report an edit to an object that
    // is being destroyed.
    plugin_->setEditObserver(nullptr);
    plugin_->closeEditor();
}

v3_result Instance::query(const v3_tuid iid, void** object) {
    if (!object)
        return invalidArgument;
    Face* face = nullptr;
    // A query for the base interface gives the component's face whichever face it came through.
    // Hosts compare that pointer to tell whether two interfaces belong to one object, so it must
    // not vary.
    if (sameId(iid, v3_funknown_iid) || sameId(iid, v3_plugin_base_iid) || sameId(iid, v3_component_iid))
        face = &component_;
    else if (sameId(iid, v3_audio_processor_iid))
        face = &processor_;
    else if (sameId(iid, v3_edit_controller_iid))
        face = &controller_;
    else if (sameId(iid, v3_process_context_requirements_iid))
        face = &requirements_;
    *object = face;
    if (!face)
        return noInterface;
    ref();
    return V3_OK;
}

std::uint32_t Instance::ref() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t Instance::unref() {
    // Acquire and release order lets the thread that deletes the object see what the others wrote
    // before they released it.
    const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void Instance::restartComponent(std::int32_t flags) {
    // A host may set the state before it gives us a handler, or never give one.
    if (handler_)
        handler_->restart_component(handler_.get(), flags);
}

void Instance::restartIfRequested() {
    // The exchange reads and clears the flag in one step, so a request that arrives during the
    // restart stays set for the next tick.
    if (restartRequested_.exchange(false, std::memory_order_acq_rel))
        restartComponent(V3_RESTART_LATENCY_CHANGED);
}

// Passes the editor's gestures on as the begin, perform and end calls a host needs to record
// automation. Without a handler the change is dropped here, though the plug-in has its value
// already.
void Instance::changeQueued(const Change& change) {
    if (!handler_)
        return;
    v3_component_handler* handler = handler_.operator->();
    switch (change.kind) {
    case ChangeKind::GestureBegin:
        handler->begin_edit(handler_.get(), change.paramId);
        break;
    case ChangeKind::Value:
        // The handler expects values in [0, 1], and the conversion needs the parameter's record,
        // so an id without one is not reported.
        if (const ParamInfo* record = plugin_->params().info(change.paramId))
            handler->perform_edit(handler_.get(), change.paramId, record->toNormalized(change.value));
        break;
    case ChangeKind::GestureEnd:
        handler->end_edit(handler_.get(), change.paramId);
        break;
    }
}

namespace {

// A host's menu item as the CLAP builder takes it; the item's index in the host's menu is its action.
bool addMenuItem(const clap_context_menu_builder* builder, const v3_context_menu_item& item, clap_id index) {
    const std::string label = utf8Of(item.name);
    const bool enabled = !(item.flags & V3_CONTEXT_MENU_IS_DISABLED);
    // The whole mask is compared because VST3's group marks share bits with others: a group start
    // includes the disabled bit and a group end the separator bit. For the same reason the group
    // end has to be tested before the separator, or submenus would not be closed.
    const auto has = [&](std::int32_t flags) { return (item.flags & flags) == flags; };
    if (has(V3_CONTEXT_MENU_IS_GROUP_START)) {
        // The submenu is passed on as enabled, since the disabled bit is part of the group mark
        // and says nothing about the group itself.
        const clap_context_menu_submenu submenu{label.c_str(), true};
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU, &submenu);
    }
    if (has(V3_CONTEXT_MENU_IS_GROUP_END))
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_END_SUBMENU, nullptr);
    if (has(V3_CONTEXT_MENU_IS_SEPARATOR))
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_SEPARATOR, nullptr);
    if (has(V3_CONTEXT_MENU_IS_CHECKED)) {
        const clap_context_menu_check_entry check{label.c_str(), enabled, true, index};
        return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY, &check);
    }
    const clap_context_menu_entry entry{label.c_str(), enabled, index};
    return builder->add_item(builder, CLAP_CONTEXT_MENU_ITEM_ENTRY, &entry);
}

} // namespace

bool Instance::populateMenu(const clap_context_menu_target* target, const clap_context_menu_builder* builder) {
    if (!target || target->kind != CLAP_CONTEXT_MENU_TARGET_KIND_PARAM || !builder || !builder->add_item)
        return false;
    HostRef<v3_component_handler3> handler3;
    // Context menus came with a later handler interface, so a host may not have it; the plug-in
    // then gets false and no host items.
    queryHost(handler_.get(), v3_component_handler3_iid, handler3);
    if (!handler3)
        return false;
    const v3_param_id id = target->id;
    // The menu is kept after this call because performMenuItem looks the chosen item up in it. It
    // stays until another populateMenu replaces it or terminate releases it.
    hostMenu_.adopt(handler3->create_context_menu(handler3.get(), editor_ ? editor_->view() : nullptr, &id));
    if (!hostMenu_)
        return false;
    const std::int32_t count = hostMenu_->get_item_count(hostMenu_.get());
    for (std::int32_t i = 0; i < count; ++i) {
        v3_context_menu_item item{};
        v3_context_menu_target** itemTarget = nullptr;
        // The action is the item's index in the host's menu, not the number of items added. If
        // item 1 cannot be read, items 0 and 2 still carry 0 and 2, and performMenuItem finds the
        // right ones.
        if (hostMenu_->get_item(hostMenu_.get(), i, &item, &itemTarget) == V3_OK)
            addMenuItem(builder, item, static_cast<clap_id>(i));
    }
    return true;
}

bool Instance::performMenuItem(clap_id index) {
    if (!hostMenu_)
        return false;
    v3_context_menu_item item{};
    v3_context_menu_target** target = nullptr;
    // The item is fetched again by its index, which yields both the target to call and the tag the
    // host knows the item by. An item without a target has nothing to run.
    if (hostMenu_->get_item(hostMenu_.get(), static_cast<std::int32_t>(index), &item, &target) != V3_OK || !target)
        return false;
    return v3_cpp_obj(target)->execute_menu_item(target, item.tag) == V3_OK;
}

namespace {

// A negative offset is moved to the start of the block. The note, port, channel and key of -1 are
// CLAP's wildcards, so the value applies to the parameter as a whole.
clap_event_param_value paramEvent(std::uint32_t paramId, std::int32_t offset, double value) {
    clap_event_param_value event{};
    const auto time = static_cast<std::uint32_t>(std::max(offset, 0));
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = paramId;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

} // namespace

// The queues' points, each queue in time order as VST3 has them, merged
// into one time order; at the same offset the earlier queue goes first.
void Instance::mergeQueues() noexcept {
    // Each round takes the earliest point left at the head of a queue. With offsets 0 and 64 in
    // the first queue and 0 and 32 in the second, the order is first 0, second 0, second 32, first
    // 64. The strict comparison gives the tie at 0 to the first queue. events_ has the size of
    // points_ and each point is moved once, so it cannot overflow.
    eventCount_ = 0;
    for (;;) {
        QueueRange* earliest = nullptr;
        for (std::uint32_t q = 0; q < queueCount_; ++q) {
            QueueRange& queue = queues_[q];
            if (queue.next < queue.end &&
                (!earliest || points_[queue.next].header.time < points_[earliest->next].header.time))
                earliest = &queue;
        }
        if (!earliest)
            return;
        events_[eventCount_++] = points_[earliest->next++];
    }
}

void Instance::takeParamChanges(v3_param_changes** changes) noexcept {
    // Both counts are cleared before the null check, so a block without changes does not repeat
    // the events of the block before.
    eventCount_ = 0;
    queueCount_ = 0;
    if (!changes)
        return;
    v3_param_changes* list = v3_cpp_obj(changes);
    const std::int32_t queues = list->get_param_count(changes);
    std::uint32_t pointCount = 0;
    // The buffers do not grow on the audio thread: queues and points beyond their sizes are
    // dropped.
    for (std::int32_t q = 0; q < queues && queueCount_ < queues_.size(); ++q) {
        v3_param_value_queue** queue = list->get_param_data(changes, q);
        if (!queue)
            continue;
        v3_param_value_queue* points = v3_cpp_obj(queue);
        const v3_param_id id = points->get_param_id(queue);
        const ParamInfo* record = plugin_->params().info(id);
        if (!record)
            continue;
        const std::uint32_t begin = pointCount;
        const std::int32_t count = points->get_point_count(queue);
        for (std::int32_t p = 0; p < count && pointCount < points_.size(); ++p) {
            std::int32_t offset = 0;
            double normalised = 0.0;
            if (points->get_point(queue, p, &offset, &normalised) == V3_OK)
                points_[pointCount++] = paramEvent(id, offset, record->fromNormalized(normalised));
        }
        // A queue is a range of points_ with its end excluded: two points followed by three give
        // {0, 2} and {2, 5}. A queue that yielded no point is left out and uses up no slot.
        if (pointCount > begin)
            queues_[queueCount_++] = {begin, pointCount};
    }
    mergeQueues();
}

const clap_event_transport* Instance::takeTransport(const v3_process_context* context) noexcept {
    if (!context)
        return nullptr;
    // A fresh start keeps the flags and values of the block before from showing through where this
    // context has none.
    transport_ = {};
    transport_.header = {sizeof transport_, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    const std::uint32_t state = context->state;
    // A field counts when the host marks it valid and its number is finite; otherwise its flag
    // stays off and the plug-in is not told of it.
    if ((state & V3_PROCESS_CTX_TEMPO_VALID) && std::isfinite(context->bpm)) {
        transport_.flags |= CLAP_TRANSPORT_HAS_TEMPO;
        transport_.tempo = context->bpm;
    }
    if ((state & V3_PROCESS_CTX_PROJECT_TIME_VALID) && std::isfinite(context->project_time_quarters)) {
        transport_.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        transport_.song_pos_beats = beatTimeOf(context->project_time_quarters);
        if ((state & V3_PROCESS_CTX_BAR_POSITION_VALID) && std::isfinite(context->bar_position_quarters))
            transport_.bar_start = beatTimeOf(context->bar_position_quarters);
    }
    if (state & V3_PROCESS_CTX_PLAYING)
        transport_.flags |= CLAP_TRANSPORT_IS_PLAYING;
    // The project time in samples always counts: the timeline for Lookahead, through
    // CLAP's seconds (the frame turns them back into frames, exactly).
    if (const double seconds = static_cast<double>(context->project_time_in_samples) / sampleRate_;
        std::fabs(seconds) < farthestSeconds) {
        // Seconds are in fixed point with a factor of 2^31 too: sample 72000 at 48000 Hz is 1.5
        // seconds and becomes 3221225472. Below 2^31 seconds the product stays under 2^62, so it
        // fits in 64 bits.
        transport_.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
        transport_.song_pos_seconds = static_cast<clap_sectime>(std::llround(seconds * CLAP_SECTIME_FACTOR));
    }
    if ((state & V3_PROCESS_CTX_TIME_SIG_VALID) && context->time_sig_numerator > 0 && context->time_sig_denom > 0) {
        transport_.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        transport_.tsig_num = static_cast<std::uint16_t>(context->time_sig_numerator);
        transport_.tsig_denom = static_cast<std::uint16_t>(context->time_sig_denom);
    }
    return &transport_;
}

// An inactive or absent sidechain counts as not connected.
v3_result Instance::process(v3_process_data& data) noexcept {
    // This comes before the data is touched, since buffers and sample rate are agreed with the
    // plug-in just by a successful setActive.
    if (!active_.load(std::memory_order_relaxed))
        return notInitialized;
    if (data.symbolic_sample_size != V3_SAMPLE_32)
        return V3_FALSE;
    takeParamChanges(data.input_params);

    std::uint32_t inputCount = 0;
    if (data.inputs && data.num_input_buses > mainBus) {
        take(inputs_[mainBus], data.inputs[mainBus]);
        inputCount = 1;
        // The sidechain is considered inside the main bus's branch because CLAP sees the inputs as
        // an array: a count of 2 promises that entry 0 has been filled as well.
        if (sidechainActive_.load(std::memory_order_relaxed) && data.num_input_buses > sidechainBus) {
            take(inputs_[sidechainBus], data.inputs[sidechainBus]);
            inputCount = 2;
        }
    }
    const bool hasOutput = data.outputs && data.num_output_buses > mainBus;
    if (hasOutput) {
        take(output_, data.outputs[mainBus]);
        // Cleared bits mark no channel as silent, so the host does not skip samples the plug-in
        // writes.
        data.outputs[mainBus].channel_silence_bitset = 0;
    }

    // A VST3 host may send a block of no frames and no buses just to deliver parameter changes. It
    // takes this same path with zero counts, and the events still reach the plug-in.
    process_.frames_count = static_cast<std::uint32_t>(std::max(data.nframes, 0));
    process_.transport = takeTransport(data.ctx);
    process_.audio_inputs_count = inputCount;
    process_.audio_outputs_count = hasOutput ? 1 : 0;
    plugin_->clapProcess(&process_);
    return V3_OK;
}

} // namespace kit::vst3
