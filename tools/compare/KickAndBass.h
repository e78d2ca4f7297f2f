#pragma once

// The material of the cost comparisons: a kick on every beat at 120 BPM and
// a held bass line under it, at 48 kHz.
#include <cmath>

namespace kickandbass {

inline constexpr int sampleRate = 48000;
inline constexpr int beatFrames = sampleRate / 2;
inline constexpr float twoPi = 6.28318531f;

inline float kick(long frame) {
    const float t = static_cast<float>(frame % beatFrames) / sampleRate;
    if (t >= 0.25f)
        return 0.0f;
    const float pitch = 50.0f + 100.0f * std::exp(-t * 40.0f); // the usual downward sweep
    return 0.9f * std::exp(-t * 12.0f) * std::sin(twoPi * pitch * t);
}

// A root and its fifth, one bar (four beats) each, over a four-bar loop;
// side shifts the fifth's phase between the channels.
inline float bass(long frame, float side) {
    static constexpr float roots[] = {55.0f, 43.65f, 49.0f, 41.2f};
    const float root = roots[(frame / (4 * beatFrames)) % 4];
    const float t = static_cast<float>(frame) / sampleRate;
    return 0.3f * std::sin(twoPi * root * t) + 0.15f * std::sin(twoPi * root * 1.5f * t + side);
}

inline constexpr float bassLeftSide = 0.0f;
inline constexpr float bassRightSide = 0.5f;

} // namespace kickandbass
