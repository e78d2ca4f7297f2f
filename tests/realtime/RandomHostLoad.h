#pragma once

// What a careless host throws at an instance, drawn from one seed: block
// sizes, sample rates, parameter values in and out of range (mode, source
// and letter switches among them), gestures, transports and notes at random
// frames, and signals with the odd non-finite sample.
#include "kit/core/Clap.h"
#include "tests/host/TestEvents.h"

#include <cstdint>
#include <random>
#include <span>

namespace rtproof {

class RandomHostLoad {
public:
    static constexpr std::uint32_t maxBlockFrames = 16384;

    explicit RandomHostLoad(std::uint64_t seed) : random_(seed) {}

    bool chance(double probability);
    std::uint32_t below(std::uint32_t count);
    double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

    // 1 ... maxBlockFrames, evenly spread over the octaves, so that short and
    // long blocks both come often.
    std::uint32_t blockFrames();
    // 1 kHz ... 768 kHz: the usual rates, the extremes, and anything between.
    double sampleRate();
    // Replaces the events with a handful at ascending random frames, some of
    // them past the block's end.
    void fillEvents(testhost::InputEvents& events, std::uint32_t frames);
    // The block's transport: none, or one with random flags and fields.
    const clap_event_transport_t* blockTransport();
    // Noise with kicks, an occasional step to silence and, rarely, inf or NaN.
    void fillSignal(std::span<float> samples);

private:
    clap_event_transport_t randomTransport();
    void pushParamValue(testhost::InputEvents& events, std::uint32_t time);

    std::mt19937_64 random_;
    clap_event_transport_t transport_{};
};

} // namespace rtproof
