/*
 * Turns fuzz bytes into CLAP-style blocks and runs them straight through the plugin's engine. A
 * fuzzer fills the inputs of an AudioPorts with fillSignal, adds events to an EventList with
 * addEvents, and hands both to Session::process. That cuts the block at the event times, applies
 * parameter and transport events between the pieces, and passes each piece to the engine through
 * AudioPorts::blockFrom. The outputs can then be read and checked with allFinite. Random choices
 * come from the caller's FuzzedDataProvider, so the order of the draws decides what a saved input
 * replays.
 */
#include "fuzz/FuzzHost.h"
#include "kit/core/FloatEnvironment.h"
#include "kit/core/TimelinePosition.h"
#include "products/pumo/tables/PumoParams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace fuzz {

namespace {

constexpr float nan32 = std::numeric_limits<float>::quiet_NaN();
constexpr float inf32 = std::numeric_limits<float>::infinity();
constexpr float max32 = std::numeric_limits<float>::max();

// Without nonFinite the result is extreme but finite: the largest floats, subnormals, negative
// zero. With it, about half the picks are NaN or infinite instead. Callers that demand finite
// output have to pass false.
float extremeSample(FuzzedDataProvider& data, bool nonFinite) {
    static constexpr float finite[] = {max32,
                                       -max32,
                                       std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::denorm_min(),
                                       -std::numeric_limits<float>::denorm_min(),
                                       1e-40f,
                                       -0.0f,
                                       1e30f};
    static constexpr float notFinite[] = {nan32, -nan32, inf32, -inf32, std::numeric_limits<float>::signaling_NaN()};
    if (nonFinite && data.ConsumeBool())
        return data.PickValueInArray(notFinite);
    return data.PickValueInArray(finite);
}

// One draw in four is a listed extreme and one in four any 64-bit pattern, which can be a NaN too.
// The remaining half stays close to the parameter's range, so that ordinary values are not crowded
// out.
double parameterValue(FuzzedDataProvider& data, clap_id id) {
    static constexpr double extremes[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::lowest(),
                                          std::numeric_limits<double>::denorm_min(),
                                          -0.0};
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return data.PickValueInArray(extremes);
    case 1:
        return std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>());
    default:
        // addEvents also draws one id past the table. There is no record to read for it, so this
        // test must come before the lookup.
        if (id >= qop::pumoParams.size())
            return data.ConsumeFloatingPoint<double>();
        const kit::ParamInfo& record = qop::pumoParams[id];
        // Reaches one unit beyond both ends, so clamping is exercised as well: a range of 0 to 1
        // gives values from -1 to 2.
        return data.ConsumeFloatingPointInRange(record.min - 1.0, record.max + 1.0);
    }
}

// What the frame reads of a transport, taken as it comes but for the
// timeline's position, which the frame bounds.
kit::Transport transportOf(const clap_event_transport& transport, double sampleRate) {
    return {(transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0,
            transport.tempo,
            static_cast<double>(transport.song_pos_beats) / CLAP_BEATTIME_FACTOR,
            static_cast<double>(transport.bar_start) / CLAP_BEATTIME_FACTOR,
            transport.tsig_num,
            transport.tsig_denom,
            kit::timelinePosition(transport, sampleRate)};
}

// Half the numbers lie between 0 and 400, the rest are picked from zero, negative, NaN, infinite
// and huge values.
double transportNumber(FuzzedDataProvider& data) {
    static constexpr double extremes[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(), 1e300};
    return data.ConsumeBool() ? data.ConsumeFloatingPointInRange(0.0, 400.0) : data.PickValueInArray(extremes);
}

} // namespace

EventList::EventList() {
    // The callbacks find their events through this address, so the list has to stay where it was
    // constructed while its CLAP view is in use.
    list_.ctx = this;
    list_.size = [](const clap_input_events* list) {
        return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->events_.size());
    };
    // An index past the end gives null. The pointer goes into the vector's storage, so adding
    // another event may invalidate it.
    list_.get = [](const clap_input_events* list, std::uint32_t index) -> const clap_event_header* {
        const auto& events = static_cast<const EventList*>(list->ctx)->events_;
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void EventList::paramValue(std::uint32_t time, clap_id paramId, double value) {
    Event event{};
    event.value = {{sizeof(clap_event_param_value), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
                   paramId,
                   nullptr,
                   -1,
                   -1,
                   -1,
                   -1,
                   value};
    events_.push_back(event);
}

void EventList::transport(std::uint32_t time, const clap_event_transport& transport) {
    Event event{};
    event.transport = transport;
    // Set after the copy, which would otherwise overwrite it; fuzzTransport leaves the header
    // zeroed.
    event.transport.header = {sizeof(clap_event_transport), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    events_.push_back(event);
}

void EventList::other(std::uint32_t time, std::uint16_t spaceId, std::uint16_t type) {
    Event event{};
    // The size covers the whole Event and the payload is zero. Even if the drawn space and type
    // happen to name a parameter event, the reader finds zeros within the element's own storage.
    event.header = {sizeof(Event), time, spaceId, type, 0};
    events_.push_back(event);
}

// Each channel gets its own zeroed allocation of exactly the block's length, so AddressSanitizer
// can catch an access just past its end. The order is main pair, side-chain, output pair: one
// side-chain channel and separate outputs make five buffers, with the outputs at 3 and 4. In
// place, the outputs are the main buffers, and processing overwrites the input.
AudioPorts::AudioPorts(std::uint32_t frames, std::uint32_t sidechainChannels, bool inPlace) : frames_(frames) {
    const std::size_t sidechain = std::min(sidechainChannels, 2u);
    const std::size_t owned = 2 + sidechain + (inPlace ? 0 : 2);
    for (std::size_t i = 0; i < owned; ++i)
        storage_.push_back(std::make_unique<float[]>(frames_));
    mainPointers_ = {storage_[0].get(), storage_[1].get()};
    for (std::size_t c = 0; c < sidechain; ++c)
        sidechainPointers_.push_back(storage_[2 + c].get());
    if (inPlace)
        outputPointers_ = mainPointers_;
    else
        outputPointers_ = {storage_[2 + sidechain].get(), storage_[3 + sidechain].get()};
}

std::span<float> AudioPorts::input(std::size_t channel) {
    return {mainPointers_.at(channel), frames_};
}

// A missing channel gives an empty span, which fillSignal leaves alone, while input and output
// throw for a channel they do not have.
std::span<float> AudioPorts::sidechain(std::size_t channel) {
    if (channel >= sidechainPointers_.size())
        return {};
    return {sidechainPointers_[channel], frames_};
}

std::span<const float> AudioPorts::output(std::size_t channel) const {
    return {outputPointers_.at(channel), frames_};
}

// The piece points into the buffers held here and copies nothing, so start + frames must not
// exceed the block's length.
kit::ProcessBlock AudioPorts::blockFrom(std::uint32_t start, std::uint32_t frames, const kit::Transport& transport) {
    const auto at = [start](float* channel) { return channel + start; };
    const float* sidechainL = sidechainPointers_.empty() ? nullptr : at(sidechainPointers_.front());
    // With a mono side-chain front and back are the same buffer, so both sides receive it.
    const float* sidechainR = sidechainPointers_.empty() ? nullptr : at(sidechainPointers_.back());
    return {at(mainPointers_[0]),
            at(mainPointers_[1]),
            at(outputPointers_[0]),
            at(outputPointers_[1]),
            frames,
            sidechainL,
            sidechainR,
            transport};
}

// The bus name is fetched once, here, so a fuzzer wanting a bus of its own must set the
// environment first. The engine is activated for maxFrames, and process does not check a block
// against that.
Session::Session(double sampleRate)
    : sampleRate_(sampleRate), params_(qop::pumoParams), engine_(params_, qop::busNameFromEnvironment()) {
    engine_.activate(sampleRate, maxFrames);
}

// Splits the block so that an event takes effect from its own frame on. With 100 frames and events
// at 30, 30 and 104, the engine gets frames 0 to 30, both events at 30 are applied, then it gets
// 30 to 100, and the last event is applied after the audio.
void Session::process(AudioPorts& ports, const EventList& events, const clap_event_transport* transport) {
    const kit::DenormalGuard denormals;
    kit::Transport playhead = transport ? transportOf(*transport, sampleRate_) : kit::Transport{};
    const clap_input_events* list = events.clapEvents();
    const std::uint32_t count = list->size(list);
    std::uint32_t start = 0;
    // Runs one pass more than there are events: the last one has no event and renders what is left
    // of the block.
    for (std::uint32_t i = 0; i <= count; ++i) {
        const clap_event_header* event = i < count ? list->get(list, i) : nullptr;
        const std::uint32_t end = event ? std::min(event->time, ports.frames()) : ports.frames();
        // Skips empty pieces, as between two events at the same time or in a block of no frames.
        // An event timed before start is simply applied at start.
        if (end > start) {
            engine_.process(ports.blockFrom(start, end - start, playhead));
            start = end;
        }
        // Type numbers have meaning only within their event space, so the space is checked before
        // the type.
        if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;
        if (event->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* value = reinterpret_cast<const clap_event_param_value*>(event);
            params_.set(value->param_id, value->value);
        } else if (event->type == CLAP_EVENT_TRANSPORT) {
            playhead = transportOf(*reinterpret_cast<const clap_event_transport*>(event), sampleRate_);
        }
    }
}

double fuzzSampleRate(FuzzedDataProvider& data) {
    static constexpr double rates[] = {1000.0, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    return data.PickValueInArray(rates);
}

// Draws the level, shape, period and seed once, whatever the length, so that long signals do not
// use up the fuzz input. Shapes are a constant, a square wave, a pulse train and noise.
void fillSignal(FuzzedDataProvider& data, std::span<float> samples, bool nonFinite) {
    static constexpr float levels[] = {0.0f, 1e-30f, 1e-6f, 0.01f, 0.25f, 1.0f, 8.0f, 1e20f, max32};
    const float level = data.PickValueInArray(levels);
    const int shape = data.ConsumeIntegralInRange<int>(0, 3);
    const auto period = data.ConsumeIntegralInRange<std::size_t>(1, 512);
    std::uint32_t noise = data.ConsumeIntegral<std::uint32_t>();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        switch (shape) {
        case 0:
            samples[i] = level;
            break;
        case 1:
            // The sign flips after every period samples: with a period of 3, samples 0 to 2 are
            // positive and 3 to 5 negative.
            samples[i] = (i / period) % 2 == 0 ? level : -level;
            break;
        case 2:
            samples[i] = i % period == 0 ? level : 0.0f;
            break;
        default:
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly. Divided by 2^23 they run from 0 to just under
            // 2, so the factor lies in [-1, 1) and even the largest level stays finite.
            samples[i] = level * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            break;
        }
    }
    const int extremes = data.ConsumeIntegralInRange<int>(0, 4);
    // The test for an empty span matters, since size() - 1 would wrap around. The same sample may
    // be hit twice.
    for (int k = 0; k < extremes && !samples.empty(); ++k)
        samples[data.ConsumeIntegralInRange<std::size_t>(0, samples.size() - 1)] = extremeSample(data, nonFinite);
}

clap_event_transport fuzzTransport(FuzzedDataProvider& data) {
    clap_event_transport transport{};
    transport.flags = data.ConsumeIntegral<std::uint32_t>();
    transport.song_pos_beats = data.ConsumeIntegral<std::int64_t>();
    transport.song_pos_seconds = data.ConsumeIntegral<std::int64_t>();
    transport.tempo = transportNumber(data);
    transport.tempo_inc = transportNumber(data);
    transport.bar_start = data.ConsumeIntegral<std::int64_t>();
    transport.bar_number = data.ConsumeIntegral<std::int32_t>();
    transport.tsig_num = data.ConsumeIntegral<std::uint16_t>();
    transport.tsig_denom = data.ConsumeIntegral<std::uint16_t>();
    return transport;
}

void addEvents(FuzzedDataProvider& data, EventList& events, std::uint32_t frames) {
    std::vector<std::uint32_t> times(data.ConsumeIntegralInRange<std::size_t>(0, 6));
    // Up to 8 frames past the end, to exercise the clamping of event times in Session::process.
    for (std::uint32_t& time : times)
        time = data.ConsumeIntegralInRange<std::uint32_t>(0, frames + 8);
    // CLAP wants events in time order, and Session::process applies them as they stand in the
    // list.
    std::sort(times.begin(), times.end());
    static constexpr std::uint16_t coreTypes[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_GESTURE_END,
                                                  CLAP_EVENT_PARAM_MOD, CLAP_EVENT_NOTE_ON, CLAP_EVENT_MIDI};
    for (const std::uint32_t time : times) {
        switch (data.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            events.transport(time, fuzzTransport(data));
            break;
        case 1:
            events.other(time, CLAP_CORE_EVENT_SPACE_ID, data.PickValueInArray(coreTypes));
            break;
        case 2:
            events.other(time, data.ConsumeIntegral<std::uint16_t>(), data.ConsumeIntegral<std::uint16_t>());
            break;
        default: {
            const auto id = data.ConsumeIntegralInRange<clap_id>(0, qop::pumoParams.size());
            events.paramValue(time, id, parameterValue(data, id));
            break;
        }
        }
    }
}

// True for an empty span, so a block of no frames passes.
bool allFinite(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return std::isfinite(sample); });
}

} // namespace fuzz
