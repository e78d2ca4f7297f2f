// The processing frame: host blocks become sub-blocks split at parameter and
// transport events. Runs on the audio thread: no allocation, lock or wait.
#include "kit/core/FloatEnvironment.h"
#include "kit/core/Plugin.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

// CLAP gives beat positions in fixed point; dividing by this factor turns them into beats.
constexpr double beatTimeScale = static_cast<double>(CLAP_BEATTIME_FACTOR);

bool isCore(const clap_event_header* event) {
    return event->space_id == CLAP_CORE_EVENT_SPACE_ID;
}

// Whether an event still ahead must end the current sub-block, so that it takes effect on its own
// frame. Core events outside the list, such as notes, let the block run on; events from other
// event spaces end it.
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
    default:
        return false;
    }
}

// Starts again from the defaults, so a field the source doesn't flag falls back to 120 BPM, 4/4 or
// stopped instead of keeping the previous event's value. Playing is read only along with a beats
// timeline: without one the transport counts as stopped, and its beats don't advance.
void readTransport(const clap_event_transport& source, Transport& transport) {
    transport = Transport{};
    if ((source.flags & CLAP_TRANSPORT_HAS_TEMPO) && source.tempo > 0.0)
        transport.tempo = source.tempo;
    if (source.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
        transport.playing = (source.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        transport.beats = static_cast<double>(source.song_pos_beats) / beatTimeScale;
        transport.barStart = static_cast<double>(source.bar_start) / beatTimeScale;
    }
    if ((source.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && source.tsig_denom != 0) {
        transport.tsigNum = source.tsig_num;
        transport.tsigDen = source.tsig_denom;
    }
}

// Looks at the first port alone, which needs exactly two channels, both with 32-bit data.
bool isStereo(const clap_audio_buffer* ports, std::uint32_t count) {
    return ports && count >= 1 && ports[0].channel_count == 2 && ports[0].data32 && ports[0].data32[0] &&
           ports[0].data32[1];
}

// A position in the host's event list. The caller advances next itself; the null from peek at the
// end of the list is what ends the loops over it.
struct EventCursor {
    const clap_input_events* list;
    std::uint32_t size;
    std::uint32_t next = 0;

    const clap_event_header* peek() const { return next < size ? list->get(list, next) : nullptr; }
};

// Zero for a missing list or missing callbacks, so callers that stay below the count never touch a
// null list.
std::uint32_t eventCount(const clap_input_events* events) {
    return events && events->size && events->get ? events->size(events) : 0;
}

} // namespace

// Ignores null and all other events. The space is checked before the type, because type numbers
// have a meaning only within their space. The store clamps the value and refuses unknown ids and
// NaN.
void Plugin::applyParamEvent(const clap_event_header* event) noexcept {
    if (event && isCore(event) && event->type == CLAP_EVENT_PARAM_VALUE) {
        const auto* value = reinterpret_cast<const clap_event_param_value*>(event);
        params_.set(value->param_id, value->value);
    }
}

// Pops until the ring is empty even when the host gives no output list, so that old changes don't
// fill the ring or reach a later call. Each event carries time 0, the first frame of the block.
void Plugin::drainChanges(const clap_output_events* out) noexcept {
    const bool canPush = out && out->try_push;
    while (const std::optional<Change> change = changes_.pop()) {
        if (!canPush)
            continue;
        if (change->kind == ChangeKind::Value) {
            clap_event_param_value event{};
            event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = change->paramId;
            event.cookie = nullptr;
            // -1 is CLAP's wildcard: the value holds for the whole parameter, not for one note,
            // port, channel or key.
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

// Renders no audio, so event times don't matter: the events apply at once, in list order.
void Plugin::clapFlush(const clap_input_events* in, const clap_output_events* out) noexcept {
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i)
        applyParamEvent(in->get(in, i));
    if (count > 0)
        settleIfIdle();
    drainChanges(out);
}

clap_process_status Plugin::clapProcess(const clap_process* process) noexcept {
    if (!process)
        return CLAP_PROCESS_CONTINUE;
    const DenormalGuard denormals;
    processing_.store(true, std::memory_order_relaxed);
    // The exchange takes and clears the request in one step: a request settles once, and one
    // raised after this line waits for the next call.
    if (settleRequested_.exchange(false, std::memory_order_acquire))
        settleSmoothing();
    drainChanges(process->out_events);

    const std::uint32_t frames = process->frames_count;
    // When false, the loop below still applies the events but renders nothing, and passThrough
    // fills the outputs at the end.
    const bool usable = isStereo(process->audio_outputs, process->audio_outputs_count) &&
                        isStereo(process->audio_inputs, process->audio_inputs_count);

    const float* scL = nullptr;
    const float* scR = nullptr;
    if (hasSidechain() && process->audio_inputs && process->audio_inputs_count >= 2 &&
        process->audio_inputs[1].channel_count >= 1 && process->audio_inputs[1].data32) {
        const clap_audio_buffer& sidechain = process->audio_inputs[1];
        scL = sidechain.data32[0];
        scR = sidechain.channel_count > 1 ? sidechain.data32[1] : sidechain.data32[0];
    }

    Transport transport;
    std::uint32_t transportOffset = 0;
    if (process->transport)
        readTransport(*process->transport, transport);

    EventCursor events{process->in_events, eventCount(process->in_events)};
    std::uint32_t start = 0;
    // Each pass applies the events due at start, then renders up to the next splitting one. With
    // 512 frames, a note at 50 and a parameter value at 100, the first pass steps over the note
    // and renders 0 to 100; the second applies the value and renders 100 to 512. This relies on
    // the list being sorted by time.
    while (start < frames) {
        std::uint32_t end = frames;
        while (const clap_event_header* event = events.peek()) {
            if (event->time <= start) {
                applyParamEvent(event);
                if (isCore(event) && event->type == CLAP_EVENT_TRANSPORT) {
                    readTransport(*reinterpret_cast<const clap_event_transport*>(event), transport);
                    transportOffset = event->time;
                }
                ++events.next;
                continue;
            }
            if (splitsBlock(event)) {
                // The event stays in the list for the next pass. Its time is past start, so end is
                // too, and the loop moves forward.
                end = std::min(event->time, frames);
                break;
            }
            ++events.next;
        }
        if (usable) {
            const clap_audio_buffer& in = process->audio_inputs[0];
            const clap_audio_buffer& out = process->audio_outputs[0];
            ProcessBlock block;
            block.inL = in.data32[0] + start;
            block.inR = in.data32[1] + start;
            block.outL = out.data32[0] + start;
            block.outR = out.data32[1] + start;
            block.frames = end - start;
            block.scL = scL ? scL + start : nullptr;
            block.scR = scR ? scR + start : nullptr;
            block.transport = transport;
            // The beats were read at transportOffset, so they are moved on to this sub-block's
            // first frame: at 120 BPM and 48000 Hz, 480 frames later is 480 * 120 / (48000 * 60) =
            // 0.02 beats.
            if (transport.playing)
                block.transport.beats += (static_cast<double>(start) - static_cast<double>(transportOffset)) *
                                         transport.tempo / (sampleRate_ * 60.0);
            this->process(block);
        }
        start = end;
    }
    // Events timed at or past the block's end, or all of them when the block has no frames, still
    // set their values.
    while (const clap_event_header* event = events.peek()) {
        applyParamEvent(event);
        ++events.next;
    }

    reportLatencyChange();
    if (!usable)
        passThrough(*process);
    return CLAP_PROCESS_CONTINUE;
}

// Runs after the block's events, whose values may have changed the latency. The flag keeps later
// blocks from asking again while the two latencies still differ.
void Plugin::reportLatencyChange() noexcept {
    if (latencySamples() == latency_ || restartRequested_ || !host_)
        return;
    restartRequested_ = true;
    if (host_->request_restart)
        host_->request_restart(host_);
}

// Copies each output channel from the input of the same port and channel, and clears those without
// one.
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
            const float* source = in && in->data32 && channel < in->channel_count ? in->data32[channel] : nullptr;
            // The host processes in place, so the samples are already there.
            if (source == destination)
                continue;
            // memmove, since the two buffers may overlap in part.
            if (source)
                std::memmove(destination, source, frames * sizeof(float));
            else
                std::memset(destination, 0, frames * sizeof(float));
        }
    }
}

} // namespace kit
