#include "kit/lv2/Instance.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kit::lv2 {

// The CLAP host the plug-in object sees. Its requests go where LV2 has them:
// a resize to the editor's ui:resize, a value rescan to the editor, which
// writes the moved values to the host's ports. Nothing else is offered:
// no timer (the editor ticks through ui:idleInterface), no context menu.
struct HostCallbacks {
    static Instance& of(const clap_host* host) { return *static_cast<Instance*>(host->host_data); }

    static void rescan(const clap_host* host, clap_param_rescan_flags flags) {
        if (flags & CLAP_PARAM_RESCAN_VALUES)
            of(host).valuesMoved_.store(true, std::memory_order_release);
    }
    static void clear(const clap_host*, clap_id, clap_param_clear_flags) {}
    // run takes the queued changes at every block.
    static void requestFlush(const clap_host*) {}

    static void resizeHintsChanged(const clap_host*) {}
    static bool requestResize(const clap_host* host, std::uint32_t width, std::uint32_t height) {
        const std::vector<EditorLink*>& editors = of(host).editors_;
        if (editors.empty())
            return false;
        editors.back()->requestResize(width, height);
        return true;
    }
    static bool requestShow(const clap_host*) { return false; }
    static bool requestHide(const clap_host*) { return false; }
    static void closed(const clap_host*, bool) {}

    static const void* extension(const clap_host*, const char* id) {
        static constexpr clap_host_params params{rescan, clear, requestFlush};
        static constexpr clap_host_gui gui{resizeHintsChanged, requestResize, requestShow, requestHide, closed};
        if (!id)
            return nullptr;
        const std::string_view name(id);
        if (name == CLAP_EXT_PARAMS)
            return &params;
        if (name == CLAP_EXT_GUI)
            return &gui;
        return nullptr;
    }
    static void request(const clap_host*) {}

    static std::uint32_t eventCount(const clap_input_events* list) {
        return static_cast<const Instance::BlockEvents*>(list->ctx)->count;
    }
    static const clap_event_header* event(const clap_input_events* list, std::uint32_t index) {
        const auto& block = *static_cast<const Instance::BlockEvents*>(list->ctx);
        return index < block.count ? &block.events[index].header : nullptr;
    }
    // The editor's changes reach an LV2 host from the editor side; the
    // events the frame makes of them have no one to go to.
    static bool discard(const clap_output_events*, const clap_event_header*) { return true; }
};

namespace {

// What a port held when last read, when it was not read yet: a port never
// read takes effect; one that was unconnected at a restore and not read
// since is as the host left it, whatever it holds.
constexpr float notTakenYet = std::numeric_limits<float>::quiet_NaN();
constexpr float unconnectedAtRestore = std::bit_cast<float>(0x7fc00001u);
// Where the host's options give no block size: the most hosts run at.
constexpr std::uint32_t assumedMaxFrames = 8192;

LV2_URID mapped(const LV2_URID_Map& map, const char* uri) {
    return map.map(map.handle, uri);
}

bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

} // namespace

Instance::Instance(const PluginType& type, double sampleRate, const LV2_URID_Map& map,
                   std::optional<std::uint32_t> maxFrames)
    : sampleRate_(sampleRate), maxFrames_(maxFrames.value_or(assumedMaxFrames)), stateKey_(mapped(map, stateTextKey)),
      stringType_(mapped(map, LV2_ATOM__String)), host_{CLAP_VERSION,
                                                        this,
                                                        type.bundle.descriptor->name,
                                                        "kit LV2",
                                                        "",
                                                        type.bundle.descriptor->version,
                                                        HostCallbacks::extension,
                                                        HostCallbacks::request,
                                                        HostCallbacks::request,
                                                        HostCallbacks::request},
      plugin_(type.create(&host_, type.bundle.descriptor)), time_(map, sampleRate) {
    // LV2 cannot refuse an activation: a sample rate the plug-in object would refuse is refused here.
    if (!Plugin::isUsableSampleRate(sampleRate))
        throw std::invalid_argument("no usable sample rate");
    if (!plugin_)
        throw std::runtime_error("no plug-in object");
    const std::size_t count = plugin_->params().count();
    controls_.assign(count, nullptr);
    taken_.assign(count, notTakenYet);
    atRestore_.assign(count, notTakenYet);
    blockEvents_.events.resize(count);
    blockEvents_.list = {&blockEvents_, HostCallbacks::eventCount, HostCallbacks::event};
    discardedEvents_ = {this, HostCallbacks::discard};
}

Instance::~Instance() {
    for (EditorLink* editor : editors_)
        editor->instanceGone();
}

void Instance::attachEditor(EditorLink& link) {
    for (EditorLink* editor : editors_)
        editor->windowTaken();
    editors_.push_back(&link);
}

void Instance::detachEditor(const EditorLink& link) {
    std::erase(editors_, &link);
}

void Instance::connectPort(std::uint32_t port, void* data) noexcept {
    if (port < Latency)
        audio_[port] = static_cast<float*>(data);
    else if (port == Latency)
        latency_ = static_cast<float*>(data);
    else if (port - FirstParam < controls_.size())
        controls_[port - FirstParam] = static_cast<const float*>(data);
    else if (port == timePort(controls_.size()))
        timeIn_ = static_cast<const LV2_Atom_Sequence*>(data);
}

void Instance::activate() {
    plugin_->clapActivate(sampleRate_, maxFrames_);
}

void Instance::deactivate() noexcept {
    plugin_->clapStopProcessing();
}

// A port that holds what it held at the last block changes nothing, so a
// value the editor set stands until the host moves the port; a port whose
// value the parameter already stands for keeps the parameter's exact value.
// After a restore the state's values stand where the host left a port as it
// was at the restore, or, for a port connected only since, as it was when
// first read; a port the host set since (as hosts restore their own port
// values with the state) takes effect.
void Instance::takeControlPorts(bool afterRestore) noexcept {
    if (afterRestore)
        std::copy(atRestore_.begin(), atRestore_.end(), taken_.begin());
    const ParamStore& params = plugin_->params();
    const auto records = params.records();
    blockEvents_.count = 0;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (!controls_[i])
            continue;
        const float value = *controls_[i];
        const bool unchanged = sameBits(value, taken_[i]) || sameBits(taken_[i], unconnectedAtRestore);
        taken_[i] = value;
        if (unchanged || static_cast<float>(params.valueAt(i)) == value)
            continue;
        clap_event_param_value& event = blockEvents_.events[blockEvents_.count++];
        event = {};
        event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = records[i].id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = static_cast<double>(value);
    }
}

void Instance::run(std::uint32_t frames) noexcept {
    takeControlPorts(restored_.exchange(false, std::memory_order_acq_rel));

    inputChannels_ = {audio_[InputLeft], audio_[InputRight]};
    outputChannels_ = {audio_[OutputLeft], audio_[OutputRight]};
    std::array<clap_audio_buffer, 2> inputs{};
    inputs[0].data32 = inputChannels_.data();
    inputs[0].channel_count = 2;
    std::uint32_t inputCount = 1;
    // An unconnected sidechain is no sidechain; one connected side is a mono one.
    float* sidechainLeft = audio_[SidechainLeft] ? audio_[SidechainLeft] : audio_[SidechainRight];
    float* sidechainRight = audio_[SidechainRight] ? audio_[SidechainRight] : audio_[SidechainLeft];
    if (sidechainLeft) {
        sidechainChannels_ = {sidechainLeft, sidechainRight};
        inputs[1].data32 = sidechainChannels_.data();
        inputs[1].channel_count = 2;
        inputCount = 2;
    }
    clap_audio_buffer output{};
    output.data32 = outputChannels_.data();
    output.channel_count = 2;

    clap_process process{};
    process.steady_time = -1;
    process.frames_count = frames;
    time_.read(timeIn_);
    process.transport = time_.transport();
    process.audio_inputs = inputs.data();
    process.audio_outputs = &output;
    process.audio_inputs_count = inputCount;
    process.audio_outputs_count = 1;
    process.in_events = &blockEvents_.list;
    process.out_events = &discardedEvents_;
    plugin_->clapProcess(&process);
    time_.advance(frames);
    if (latency_)
        *latency_ = static_cast<float>(plugin_->latencySamples()); // LV2 hosts read it after every run
}

// The state text as an atom:String, with its terminating zero.
LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle) const {
    const std::string text = plugin_->saveState();
    return store(handle, stateKey_, text.c_str(), text.size() + 1, stringType_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* value = retrieve(handle, stateKey_, &size, &type, &flags);
    if (!value)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType_)
        return LV2_STATE_ERR_BAD_TYPE;
    std::string_view text(static_cast<const char*>(value), size);
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    if (!plugin_->loadState(text))
        return LV2_STATE_ERR_UNKNOWN;
    // Restore is never called while run is: the ports hold still here.
    for (std::size_t i = 0; i < controls_.size(); ++i)
        atRestore_[i] = controls_[i] ? *controls_[i] : unconnectedAtRestore;
    restored_.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

} // namespace kit::lv2
