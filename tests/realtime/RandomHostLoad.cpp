/*
 * Turns one seeded random stream into host input: block lengths, sample rates, event lists,
 * transports and signals. Everything draws from the same generator, so a seed repeats a run only
 * while the calls come in the same order; one extra draw shifts all that follow. fillEvents
 * chooses times and kinds, then leaves parameter changes to pushParamValue and transport changes
 * to randomTransport, which blockTransport uses as well. Events and samples go into the caller's
 * storage, while the block's transport stays in this object until a later call draws another.
 */
#include "tests/realtime/RandomHostLoad.h"

#include "products/pumo/tables/PumoParams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace rtproof {

namespace {

constexpr std::array<double, 11> usualRates{1000,  8000,   22050,  44100,  48000, 88200,
                                            96000, 176400, 192000, 384000, 768000};
constexpr double lowestRate = 1000;
constexpr double highestRate = 768000;
constexpr std::uint32_t unknownParamId = 1000;
constexpr double pi = 3.14159265358979323846;

} // namespace

bool RandomHostLoad::chance(double probability) {
    return between(0.0, 1.0) < probability;
}

// The result is 0 ... count - 1. The count must be at least 1, since 0 - 1 would wrap to the
// largest 32-bit value.
std::uint32_t RandomHostLoad::below(std::uint32_t count) {
    return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random_);
}

std::uint32_t RandomHostLoad::blockFrames() {
    // Drawing the logarithm evenly gives each octave the same share: a draw halfway up yields
    // about sqrt(16385), a block of 128 frames. The + 1.0 lets truncation reach maxBlockFrames
    // itself, and the clamp catches rounding at either end.
    const double frames = std::exp(between(0.0, std::log(static_cast<double>(maxBlockFrames) + 1.0)));
    return std::clamp(static_cast<std::uint32_t>(frames), 1u, maxBlockFrames);
}

double RandomHostLoad::sampleRate() {
    if (chance(0.5))
        return usualRates[below(usualRates.size())];
    return std::exp(between(std::log(lowestRate), std::log(highestRate)));
}

void RandomHostLoad::pushParamValue(testhost::InputEvents& events, std::uint32_t time) {
    // Every third change switches mode, source or letter: the paths swap under the engine.
    static constexpr std::array<qop::ParamId, 3> switches{qop::Mode, qop::Source, qop::SendTo};
    const std::uint32_t id = chance(0.33)   ? switches[below(switches.size())]
                             : chance(0.02) ? unknownParamId
                                            : below(qop::pumoParams.size());
    double value = 0;
    // The unknown id has no record in the table, so its value is drawn without a lookup; the other
    // ids serve as indices into pumoParams.
    if (id == unknownParamId) {
        value = between(-1e6, 1e6);
    } else if (chance(0.02)) {
        constexpr std::array<double, 3> nonNumbers{std::numeric_limits<double>::quiet_NaN(),
                                                   std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity()};
        value = nonNumbers[below(nonNumbers.size())];
    } else {
        const kit::ParamInfo& record = qop::pumoParams[id];
        const double span = record.max - record.min;
        // A quarter of the span is added on both sides: a range of 0 to 10 draws from -2.5 to
        // 12.5, so about one value in three lies outside it.
        value = between(record.min - 0.25 * span, record.max + 0.25 * span);
    }
    events.paramValue(time, id, value);
}

clap_event_transport_t RandomHostLoad::randomTransport() {
    clap_event_transport_t transport{};
    transport.flags = static_cast<std::uint32_t>(below(1u << 9)); // every combination of the nine flags
    transport.song_pos_beats = static_cast<clap_beattime>(between(-1e3, 1e5) * CLAP_BEATTIME_FACTOR);
    transport.song_pos_seconds = static_cast<clap_sectime>(between(0, 1e4) * CLAP_SECTIME_FACTOR);
    transport.tempo = chance(0.1) ? 0.0 : between(-10.0, 999.0);
    transport.tempo_inc = between(-1.0, 1.0);
    transport.bar_start = static_cast<clap_beattime>(between(0, 1e5) * CLAP_BEATTIME_FACTOR);
    transport.bar_number = static_cast<std::int32_t>(below(100000));
    transport.tsig_num = static_cast<std::uint16_t>(below(17));
    transport.tsig_denom = static_cast<std::uint16_t>(below(17));
    return transport;
}

void RandomHostLoad::fillEvents(testhost::InputEvents& events, std::uint32_t frames) {
    events.clear();
    const std::uint32_t count = chance(0.05) ? below(64) : below(6);
    std::vector<std::uint32_t> times(count);
    // With 100 frames the times run from 0 to 125, with one frame from 0 to 1. They are sorted
    // below because CLAP wants events in time order.
    for (std::uint32_t& time : times)
        time = below(frames + frames / 4 + 1);
    std::sort(times.begin(), times.end());
    for (const std::uint32_t time : times) {
        // Out of 20 kinds, 14 are parameter changes, two each gesture begins and ends, one a
        // transport and one a note. Begins and ends are drawn independently, so gestures need not
        // pair up.
        const std::uint32_t kind = below(20);
        const std::uint32_t id = below(qop::pumoParams.size());
        if (kind < 14)
            pushParamValue(events, time);
        else if (kind < 16)
            events.gestureBegin(time, id);
        else if (kind < 18)
            events.gestureEnd(time, id);
        else if (kind < 19)
            events.transport(time, randomTransport());
        else
            events.noteOn(time, static_cast<std::int16_t>(below(128)));
    }
}

const clap_event_transport_t* RandomHostLoad::blockTransport() {
    if (chance(0.3))
        return nullptr;
    transport_ = randomTransport();
    // randomTransport leaves the header zeroed; the size and type set here make it a valid CLAP
    // event.
    transport_.header = {sizeof transport_, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    return &transport_;
}

void RandomHostLoad::fillSignal(std::span<float> samples) {
    const double level = chance(0.1) ? 0.0 : between(0.0, 2.0);
    const double kickEvery = between(200.0, 24000.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The phase runs from 0 to 1 over each kick period, so the decay and the 30 sine cycles
        // stretch with the period.
        const double phase = std::fmod(static_cast<double>(i), kickEvery) / kickEvery;
        const double kick = std::exp(-phase * 40.0) * std::sin(2.0 * pi * 30.0 * phase);
        samples[i] = static_cast<float>(level * (kick + noise(random_)));
    }
    if (chance(0.05))
        samples[below(static_cast<std::uint32_t>(samples.size()))] =
            chance(0.5) ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
}

} // namespace rtproof
