#pragma once

#include <cstdint>
#include <optional>

namespace kit {

// The host's musical position for one sub-block.
struct Transport {
    bool playing = false;
    double tempo = 120.0;
    double beats = 0.0;
    double barStart = 0.0;
    std::uint32_t tsigNum = 4;
    std::uint32_t tsigDen = 4;
    // The timeline position of the sub-block's first frame, in frames of the
    // session's rate, while the timeline plays; every format adapter fills it.
    std::optional<std::int64_t> position;
};

// What the product renders in one call: stereo in and out (possibly the same
// memory), an optional sidechain (scR equals scL for a one-channel one).
struct ProcessBlock {
    const float* inL = nullptr;
    const float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    std::uint32_t frames = 0;
    const float* scL = nullptr;
    const float* scR = nullptr;
    Transport transport;
};

} // namespace kit
