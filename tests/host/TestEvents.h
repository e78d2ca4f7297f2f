#pragma once

#include "kit/core/Clap.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace testhost {

// Events of any type and size, each copied to a max-aligned place in one
// buffer so that they can be read through their typed structs.
class EventStore {
public:
    // Copies bytes bytes starting at the header: event.size unless told.
    void push(const clap_event_header_t& event);
    void push(const clap_event_header_t& event, std::size_t bytes);
    void clear();
    std::size_t size() const { return starts_.size(); }
    const clap_event_header_t& at(std::size_t index) const;

private:
    struct alignas(std::max_align_t) Block {
        std::byte bytes[alignof(std::max_align_t)];
    };

    std::vector<Block> blocks_;
    std::vector<std::size_t> starts_; // first block of each event
};

// The events given to process or flush, delivered in push order: push them
// with ascending times, as a host does. Helpers fill in size, type and space.
class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    InputEvents& paramValue(std::uint32_t time, clap_id paramId, double value);
    InputEvents& gestureBegin(std::uint32_t time, clap_id paramId);
    InputEvents& gestureEnd(std::uint32_t time, clap_id paramId);
    // The header of the given transport is replaced; its other fields are kept.
    InputEvents& transport(std::uint32_t time, clap_event_transport_t transport);
    InputEvents& noteOn(std::uint32_t time, std::int16_t key = 60, double velocity = 1.0);
    // Any event, copied as is (header.size bytes), e.g. one of an unknown type.
    InputEvents& push(const clap_event_header_t& event);
    // bytes of an event whatever its header.size says, e.g. a whole struct
    // whose header under-reports its size, as a faulty host hands over.
    InputEvents& push(const clap_event_header_t& event, std::size_t bytes);

    void clear() { store_.clear(); }
    std::size_t size() const { return store_.size(); }
    const clap_input_events_t* clapEvents() const { return &list_; }

private:
    EventStore store_;
    clap_input_events_t list_;
};

// Collects what the plug-in pushes during process or flush.
class OutputEvents {
public:
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    bool refusePushes = false; // while set, try_push returns false and keeps nothing
    int refusedPushes = 0;     // try_push calls refused so far

    const clap_output_events_t* clapEvents() const { return &list_; }

    void clear() { store_.clear(); }
    std::size_t size() const { return store_.size(); }
    const clap_event_header_t& at(std::size_t index) const { return store_.at(index); }

    // Event index as its typed struct; throws when the event is smaller than Event.
    template <class Event> const Event& as(std::size_t index) const {
        const clap_event_header_t& header = at(index);
        if (header.size < sizeof(Event)) {
            throw std::length_error("output event is smaller than the struct it is read as");
        }
        return *std::launder(reinterpret_cast<const Event*>(&header));
    }

    // The core-space events of one type (e.g. CLAP_EVENT_PARAM_VALUE), in push order.
    template <class Event> std::vector<const Event*> ofType(std::uint16_t type) const {
        std::vector<const Event*> events;
        for (std::size_t index = 0; index < size(); ++index) {
            const clap_event_header_t& header = at(index);
            if (header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == type) {
                events.push_back(&as<Event>(index));
            }
        }
        return events;
    }

private:
    EventStore store_;
    clap_output_events_t list_;
};

} // namespace testhost
