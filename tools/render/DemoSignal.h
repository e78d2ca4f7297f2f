#pragma once

#include "tools/render/Signal.h"

#include <cstddef>

namespace render {

// Eight bars of four beats at 120 BPM: a kick on every beat over a held bass chord.
inline constexpr int demoSampleRate = 48000;
inline constexpr int demoBeats = 8 * 4;
inline constexpr std::size_t demoBeatFrames = demoSampleRate * 60 / 120;
inline constexpr std::size_t demoFrames = demoBeats * demoBeatFrames;

struct DemoTracks {
    StereoSignal kick;
    StereoSignal bass;
};

DemoTracks makeDemo();

} // namespace render
