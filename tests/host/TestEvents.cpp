/*
 * Stores events of mixed sizes one after another in aligned blocks and serves them through the C
 * callback tables of CLAP's event lists. The typed helpers build a struct on the stack and pass
 * its header to push, which copies the whole event from that address, so nothing refers to the
 * temporary afterwards. Each list's ctx points at its own object, through which the callbacks
 * reach the store.
 */
#include "tests/host/TestEvents.h"

#include <algorithm>
#include <cstring>

namespace testhost {

namespace {

clap_event_header_t header(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

clap_event_param_gesture_t gesture(std::uint32_t time, clap_id paramId, std::uint16_t type) {
    return {header(sizeof(clap_event_param_gesture_t), time, type), paramId};
}

} // namespace

void EventStore::push(const clap_event_header_t& event) {
    push(event, event.size);
}

// The copy runs past the header into the rest of the struct, so that many bytes must be readable
// from the header's address. A push can move the blocks, which invalidates references obtained
// from at().
void EventStore::push(const clap_event_header_t& event, std::size_t bytes) {
    // At least a header's worth, zeroed, so that a short event still reads as one.
    const std::size_t kept = std::max(bytes, sizeof(clap_event_header_t));
    // The size is rounded up to whole blocks so that the next event starts aligned: with 16-byte
    // blocks, 24 bytes take (24 + 15) / 16 = 2 blocks, and the next event begins at start + 2.
    const std::size_t start = blocks_.size();
    blocks_.resize(start + (kept + sizeof(Block) - 1) / sizeof(Block));
    std::memcpy(&blocks_[start], &event, bytes);
    starts_.push_back(start);
}

void EventStore::clear() {
    blocks_.clear();
    starts_.clear();
}

const clap_event_header_t& EventStore::at(std::size_t index) const {
    return *std::launder(reinterpret_cast<const clap_event_header_t*>(&blocks_[starts_.at(index)]));
}

InputEvents::InputEvents()
    : list_{this,
            [](const clap_input_events_t* list) {
                return static_cast<std::uint32_t>(static_cast<const InputEvents*>(list->ctx)->size());
            },
            [](const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t* {
                const auto& events = *static_cast<const InputEvents*>(list->ctx);
                // An index past the end is answered with null here, before at() could throw
                // through the C callback.
                return index < events.size() ? &events.store_.at(index) : nullptr;
            }} {}

InputEvents& InputEvents::paramValue(std::uint32_t time, clap_id paramId, double value) {
    // The cookie is null, and the four -1 values are CLAP's wildcards, so the value is aimed at no
    // particular note, port, channel or key.
    const clap_event_param_value_t event{header(sizeof(clap_event_param_value_t), time, CLAP_EVENT_PARAM_VALUE),
                                         paramId,
                                         nullptr,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         value};
    return push(event.header);
}

InputEvents& InputEvents::gestureBegin(std::uint32_t time, clap_id paramId) {
    return push(gesture(time, paramId, CLAP_EVENT_PARAM_GESTURE_BEGIN).header);
}

InputEvents& InputEvents::gestureEnd(std::uint32_t time, clap_id paramId) {
    return push(gesture(time, paramId, CLAP_EVENT_PARAM_GESTURE_END).header);
}

InputEvents& InputEvents::transport(std::uint32_t time, clap_event_transport_t transport) {
    transport.header = header(sizeof(clap_event_transport_t), time, CLAP_EVENT_TRANSPORT);
    return push(transport.header);
}

InputEvents& InputEvents::noteOn(std::uint32_t time, std::int16_t key, double velocity) {
    const clap_event_note_t event{header(sizeof(clap_event_note_t), time, CLAP_EVENT_NOTE_ON), -1, 0, 0, key, velocity};
    return push(event.header);
}

InputEvents& InputEvents::push(const clap_event_header_t& event) {
    store_.push(event);
    return *this;
}

InputEvents& InputEvents::push(const clap_event_header_t& event, std::size_t bytes) {
    store_.push(event, bytes);
    return *this;
}

OutputEvents::OutputEvents()
    : list_{this, [](const clap_output_events_t* list, const clap_event_header_t* event) {
                auto& events = *static_cast<OutputEvents*>(list->ctx);
                // A null event is refused and counted like any other, so the dereference below is
                // reached only with an event present.
                if (events.refusePushes || event == nullptr) {
                    ++events.refusedPushes;
                    return false;
                }
                events.store_.push(*event);
                return true;
            }} {}

} // namespace testhost
