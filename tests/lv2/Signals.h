#pragma once

// The test signals at 48 kHz: a kick every half second and a steady bass.
#include <cmath>
#include <cstdint>

namespace lv2test {

inline constexpr std::uint64_t framesPerKick = 24000;

// 40 ms of a decaying 60 Hz sine.
inline float kick(std::uint64_t frame) {
    const std::uint64_t t = frame % framesPerKick;
    if (t >= 1920)
        return 0.0f;
    const float s = static_cast<float>(t) / 48000.0f;
    return 0.9f * std::exp(-s * 60.0f) * std::sin(2.0f * 3.14159265f * 60.0f * s);
}

inline float bass(std::uint64_t frame) {
    return 0.5f * std::sin(2.0f * 3.14159265f * 55.0f * static_cast<float>(frame) / 48000.0f);
}

inline float gainOfDecibels(float decibels) {
    return std::pow(10.0f, decibels / 20.0f);
}

} // namespace lv2test
