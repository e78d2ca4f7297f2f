#pragma once

// What the fuzzers share: the events and audio ports of one block, the
// signals and values that a careless or hostile host may hand over, and an
// engine driven as a plug-in's processing frame drives it.
#include "kit/core/Clap.h"
#include "kit/core/ParamStore.h"
#include "products/pumo/engine/DuckEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fuzz {

// The events of one block, handed over in the order they were added.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void paramValue(std::uint32_t time, clap_id paramId, double value);
    void transport(std::uint32_t time, const clap_event_transport& transport);
    // An event of any space and type whose body the plug-in has no business reading.
    void other(std::uint32_t time, std::uint16_t spaceId, std::uint16_t type);
    void clear() { events_.clear(); }
    const clap_input_events* clapEvents() const { return &list_; }

private:
    // Every CLAP event begins with its header, so any of them is read through it.
    union Event {
        clap_event_header header;
        clap_event_param_value value;
        clap_event_transport transport;
        clap_event_param_mod mod;
        clap_event_note note;
    };

    std::vector<Event> events_;
    clap_input_events list_;
};

// One block's audio: stereo main input and output and an optional
// sidechain. Each channel is allocated exactly as long as the block, so a
// read or write past its end is caught.
class AudioPorts {
public:
    // sidechainChannels: 0 (no sidechain port), 1 or 2. inPlace: the output
    // shares the main input's memory, as some hosts do.
    AudioPorts(std::uint32_t frames, std::uint32_t sidechainChannels, bool inPlace);
    AudioPorts(const AudioPorts&) = delete;
    AudioPorts& operator=(const AudioPorts&) = delete;

    std::span<float> input(std::size_t channel);
    std::span<float> sidechain(std::size_t channel); // empty when there is no such channel
    std::span<const float> output(std::size_t channel) const;
    std::uint32_t frames() const { return frames_; }
    // The frames from start on, as the engine takes them.
    kit::ProcessBlock blockFrom(std::uint32_t start, std::uint32_t frames, const kit::Transport& transport);

private:
    std::uint32_t frames_;
    std::vector<std::unique_ptr<float[]>> storage_; // main in L and R, sidechain..., out L and R
    std::vector<float*> mainPointers_;
    std::vector<float*> sidechainPointers_;
    std::vector<float*> outputPointers_;
};

// One engine on parameters of its own, activated as a host does, then fed
// blocks with their events: the block is split at each parameter value and
// transport, which take effect at their frames (later ones at the block's
// end), with denormals flushed, as in a plug-in's processing frame.
class Session {
public:
    explicit Session(double sampleRate);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The largest block a host announces to the session's engine.
    static constexpr std::uint32_t maxFrames = 4096;

    qop::DuckEngine& engine() { return engine_; }
    // The engine's latency for its parameters as they are.
    std::uint32_t latency() const { return engine_.latencySamples(maxFrames); }
    void process(AudioPorts& ports, const EventList& events, const clap_event_transport* transport);
    void reset() { engine_.reset(); }

private:
    double sampleRate_;
    kit::ParamStore params_;
    qop::DuckEngine engine_;
};

// Sample rates a host may run at, from the extremes to the usual ones.
double fuzzSampleRate(FuzzedDataProvider& data);

// A tone, clicks or noise at a fuzzed level, with a few samples replaced by
// extremes, denormals and, when nonFinite is set, NaN and infinities.
void fillSignal(FuzzedDataProvider& data, std::span<float> samples, bool nonFinite);

// Up to a few events at ascending times up to a little past the block:
// parameter values (in range or anything a double holds), transports,
// gestures, modulation, notes and events of a foreign space.
void addEvents(FuzzedDataProvider& data, EventList& events, std::uint32_t frames);

// A transport with fuzzed flags, tempo and positions.
clap_event_transport fuzzTransport(FuzzedDataProvider& data);

bool allFinite(std::span<const float> samples);

} // namespace fuzz
