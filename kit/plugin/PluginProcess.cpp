// The processing frame: host blocks become sub-blocks split at parameter and
// transport events. Runs on the audio thread: no allocation, lock or wait.
#include "kit/core/FloatEnvironment.h"
#include "kit/core/TimelinePosition.h"
#include "kit/plugin/Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kit {

namespace {

// Carries a host block from the raw CLAP structures to the product's process call. clapProcess
// settles smoothing if asked, sends queued editor changes to the host, then checks the main ports:
// with stereo in and out it hands sub-blocks to the product through processFrom, otherwise it
// applies the events and copies input to output. Parameter events end up in params_ before the
// product sees the frames they belong to. clapFlush does the parameter half of this work without
// audio.
constexpr double beatTimeScale = static_cast<double>(CLAP_BEATTIME_FACTOR);

bool isCore(const clap_event_header* event) {
    // Type numbers have meaning only within their event space, so the space is checked before the
    // type.
    return event->space_id == CLAP_CORE_EVENT_SPACE_ID;
}

bool splitsBlock(const clap_event_header* event) {
    if (!isCore(event))
        return true;
    switch (event->type) {
    case CLAP_EVENT_PARAM_VALUE:
    case CLAP_EVENT_PARAM_MOD:
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END:
    case CLAP_EVENT_TRANSPORT:
        return true;
    // Other core events, such as notes, do not cut the block.
    default:
        return false;
    }
}

void readTransport(const clap_event_transport& source, double sampleRate, Transport& transport) {
    // Starting from defaults means that a field the host does not flag falls back to its default
    // instead of keeping the value of an earlier event.
    transport = Transport{};
    transport.position = timelinePosition(source, sampleRate);
    if ((source.flags & CLAP_TRANSPORT_HAS_TEMPO) && source.tempo > 0.0)
        transport.tempo = source.tempo;
    if (source.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
        transport.playing = (source.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        // CLAP sends beats as fixed-point integers; dividing by the factor gives quarter notes
        // with a fraction, so one and a half times the factor becomes 1.5.
        transport.beats = static_cast<double>(source.song_pos_beats) / beatTimeScale;
        transport.barStart = static_cast<double>(source.bar_start) / beatTimeScale;
    }
    // A zero denominator is ignored and the default signature stays.
    if ((source.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && source.tsig_denom != 0) {
        transport.tsigNum = source.tsig_num;
        transport.tsigDen = source.tsig_denom;
    }
}

// The event as its core struct, when it is one of that type and says it is
// whole: a host may send a space of its own or under-report the size.
template <typename Event> const Event* coreEvent(const clap_event_header* event, std::uint16_t type) {
    // A size larger than the struct is accepted, so an event with fields added at its end still
    // passes. The cast relies on the header being the first member.
    if (!event || !isCore(event) || event->type != type || event->size < sizeof(Event))
        return nullptr;
    return reinterpret_cast<const Event*>(event);
}

// The first channels of a port (one or two), if each of them can be read.
bool readable(const clap_audio_buffer& port, std::uint32_t channels) {
    // Testing the first and the last channel covers both cases. channels must not be 0, as
    // channels - 1 would wrap.
    return port.data32 && port.channel_count >= channels && port.data32[0] && port.data32[channels - 1];
}

bool isStereo(const clap_audio_buffer* ports, std::uint32_t count) {
    return ports && count >= 1 && ports[0].channel_count == 2 && readable(ports[0], 2);
}

struct MainChannels {
    const float* inL = nullptr;
    const float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
};

// Only when the main input and output are both stereo is the product called.
std::optional<MainChannels> mainChannelsOf(const clap_process& process) {
    if (!isStereo(process.audio_outputs, process.audio_outputs_count) ||
        !isStereo(process.audio_inputs, process.audio_inputs_count))
        return std::nullopt;
    const float* const* in = process.audio_inputs[0].data32;
    float* const* out = process.audio_outputs[0].data32;
    return MainChannels{in[0], in[1], out[0], out[1]};
}

struct SidechainChannels {
    const float* left = nullptr;
    const float* right = nullptr; // the left one again for a mono sidechain
};

// A sidechain port that cannot be read counts as not connected.
SidechainChannels sidechainOf(const clap_process& process) {
    if (!process.audio_inputs || process.audio_inputs_count < 2)
        return {};
    const clap_audio_buffer& port = process.audio_inputs[1];
    // Channels beyond the second are ignored: a port with 6 uses 2, a mono port uses 1. In the
    // mono case the index used - 1 is 0, so left and right are the same pointer.
    const std::uint32_t used = std::min(port.channel_count, 2u);
    if (used == 0 || !readable(port, used))
        return {};
    return {port.data32[0], port.data32[used - 1]};
}

struct EventCursor {
    const clap_input_events* list;
    std::uint32_t size;
    std::uint32_t next = 0;

    // Looks without advancing; the caller moves next on once it is done with the event.
    const clap_event_header* peek() const { return next < size ? list->get(list, next) : nullptr; }
};

// Gives 0 for a missing list or missing functions, so loops bounded by it never touch a null list.
std::uint32_t eventCount(const clap_input_events* events) {
    return events && events->size && events->get ? events->size(events) : 0;
}

} // namespace

void Plugin::applyParamEvent(const clap_event_header* event) noexcept {
    // Events of other types, and null ones, pass through without effect, so callers can hand over
    // whatever the list returns.
    if (const auto* value = coreEvent<clap_event_param_value>(event, CLAP_EVENT_PARAM_VALUE))
        params_.set(value->param_id, value->value);
}

void Plugin::drainChanges(const clap_output_events* out) noexcept {
    const bool canPush = out && out->try_push;
    while (const std::optional<Change> change = changes_.pop()) {
        // The queue is emptied even when the host gives no way to push, so old changes do not pile
        // up and come out later.
        if (!canPush)
            continue;
        if (change->kind == ChangeKind::Value) {
            clap_event_param_value event{};
            // Time 0 places the change at the start of the block.
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = change->paramId;
            event.cookie = nullptr;
            // The value -1 is CLAP's wildcard: the change applies to the whole parameter, not to
            // one note, port, channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change->value;
            out->try_push(out, &event.header);
        } else {
            clap_event_param_gesture event{};
            const std::uint16_t type = change->kind == ChangeKind::GestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                                : CLAP_EVENT_PARAM_GESTURE_END;
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            event.param_id = change->paramId;
            out->try_push(out, &event.header);
        }
    }
}

void Plugin::clapFlush(const clap_input_events* in, const clap_output_events* out) noexcept {
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i)
        applyParamEvent(in->get(in, i));
    // Without incoming events no value was changed here, so there is nothing to settle.
    if (count > 0)
        settleIfIdle();
    drainChanges(out);
}

clap_process_status Plugin::clapProcess(const clap_process* process) noexcept {
    if (!process)
        return CLAP_PROCESS_CONTINUE;
    // Lives until the function returns, so the product's process calls below run under it.
    const DenormalGuard denormals;
    processing_.store(true, std::memory_order_relaxed);
    // Looked at before the exchange, which is a locked instruction.
    if (settleRequested_.load(std::memory_order_relaxed) && settleRequested_.exchange(false, std::memory_order_acquire))
        settleSmoothing();
    if (changes_.hasChanges())
        drainChanges(process->out_events);

    const clap_input_events* in = process->in_events;
    const std::uint32_t eventTotal = eventCount(in);
    const std::optional<MainChannels> main = mainChannelsOf(*process);
    if (main) {
        // Without an announced sidechain port a second input is not looked at, and the product
        // gets null pointers.
        const SidechainChannels sidechain = sidechainPort_ ? sidechainOf(*process) : SidechainChannels{};
        ProcessBlock block{main->inL,      main->inR,       main->outL, main->outR, process->frames_count,
                           sidechain.left, sidechain.right, {}};
        if (process->transport)
            readTransport(*process->transport, sampleRate_, block.transport);
        // Most blocks come without events: one sub-block, none of the bookkeeping.
        if (eventTotal == 0) {
            // A block of no frames does not reach the product. If it has events, processSplit
            // still applies them in its last loop.
            if (block.frames > 0)
                processFrom(block, 0, 0);
        } else {
            processSplit(block, in, eventTotal);
        }
    } else {
        // Without the product every change still counts.
        for (std::uint32_t i = 0; i < eventTotal; ++i)
            applyParamEvent(in->get(in, i));
    }

    // Checked after processing, when parameter changes of this block may have altered the
    // product's latency.
    reportLatencyChange();
    if (!main)
        passThrough(*process);
    return CLAP_PROCESS_CONTINUE;
}

// Take 512 frames with parameter events at 0, 128 and 600. The event at 0 is applied and the one
// at 128 ends the first sub-block, frames 0 to 127. It is applied next, and since 600 is clamped
// to 512 the second sub-block has 384 frames. The event at 600 is applied after the loop, ready
// for the next block.
void Plugin::processSplit(const ProcessBlock& whole, const clap_input_events* in, std::uint32_t eventTotal) noexcept {
    EventCursor events{in, eventTotal};
    Transport transport = whole.transport;
    std::uint32_t transportOffset = 0;
    std::uint32_t start = 0;
    while (start < whole.frames) {
        std::uint32_t end = whole.frames;
        while (const clap_event_header* event = events.peek()) {
            // Events at or before the start are due now. Using them up here is also what
            // guarantees progress: a split found below lies after start, so no sub-block is empty.
            if (event->time <= start) {
                applyParamEvent(event);
                if (const auto* playhead = coreEvent<clap_event_transport>(event, CLAP_EVENT_TRANSPORT)) {
                    readTransport(*playhead, sampleRate_, transport);
                    // Remembered because the new position holds at this frame; processFrom counts
                    // onward from it.
                    transportOffset = event->time;
                }
                ++events.next;
                continue;
            }
            if (splitsBlock(event)) {
                end = std::min(event->time, whole.frames);
                break;
            }
            ++events.next;
        }
        // A fresh copy each time, because processFrom moves the block's pointers and transport;
        // reusing one would add the offsets twice.
        ProcessBlock block = whole;
        block.frames = end - start;
        block.transport = transport;
        processFrom(block, start, transportOffset);
        start = end;
    }
    // What lies beyond the last frame.
    for (; const clap_event_header* event = events.peek(); ++events.next)
        applyParamEvent(event);
}

void Plugin::processFrom(ProcessBlock& block, std::uint32_t start, std::uint32_t transportOffset) noexcept {
    block.inL += start;
    block.inR += start;
    block.outL += start;
    block.outR += start;
    // Both sidechain pointers are set or both are null, so testing the left one is enough. Adding
    // an offset to a null pointer would be undefined.
    if (block.scL) {
        block.scL += start;
        block.scR += start;
    }
    // Frames times beats per minute over frames per minute gives beats: at 120 and 48000 Hz, 24000
    // frames after the reading add 24000 * 120 / 2880000 = 1 beat. A stopped transport keeps its
    // beat position.
    if (block.transport.playing)
        block.transport.beats += (static_cast<double>(start) - static_cast<double>(transportOffset)) *
                                 block.transport.tempo / (sampleRate_ * 60.0);
    if (block.transport.position)
        *block.transport.position += static_cast<std::int64_t>(start) - static_cast<std::int64_t>(transportOffset);
    this->process(block);
}

void Plugin::reportLatencyChange() noexcept {
    if (latencySamples() == latency_ || restartRequested_ || !host_)
        return;
    // Set before the request so that later blocks do not repeat it while the restart is pending.
    restartRequested_ = true;
    if (host_->request_restart)
        host_->request_restart(host_);
}

void Plugin::passThrough(const clap_process& process) const noexcept {
    const std::uint32_t frames = process.frames_count;
    for (std::uint32_t port = 0; port < process.audio_outputs_count && process.audio_outputs; ++port) {
        const clap_audio_buffer& out = process.audio_outputs[port];
        if (!out.data32)
            continue;
        const clap_audio_buffer* in =
            process.audio_inputs && port < process.audio_inputs_count ? &process.audio_inputs[port] : nullptr;
        for (std::uint32_t channel = 0; channel < out.channel_count; ++channel) {
            float* destination = out.data32[channel];
            if (!destination)
                continue;
            // Channels are matched by index; an output without a counterpart gets silence. Mono
            // into stereo therefore fills the left channel and clears the right.
            const float* source = in && in->data32 && channel < in->channel_count ? in->data32[channel] : nullptr;
            // The host may process in place, and then the samples are already where they belong.
            if (source == destination)
                continue;
            if (source)
                std::memmove(destination, source, frames * sizeof(float));
            else
                std::memset(destination, 0, frames * sizeof(float));
        }
    }
}

} // namespace kit
