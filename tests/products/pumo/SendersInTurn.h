#pragma once

// What the test process and its peer share when both send on one letter:
// the kick they send, and their turns, block by block, on the letter's
// sequence.
#include "kit/core/Clap.h"
#include "products/pumo/bus/DuckBus.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <thread>

namespace pumotest {

inline constexpr std::uint32_t turnFrames = 512;
inline constexpr std::uint64_t peaksPerTurn = turnFrames / qop::bus::framesPerPeak;
inline constexpr std::uint64_t kickSpacing = 24000; // a kick every half second at 48 kHz
inline constexpr std::uint64_t offbeat = kickSpacing / 2;

// 40 ms of a decaying 60 Hz sine on every kick.
inline float kicks(std::uint64_t frame) {
    const std::uint64_t t = frame % kickSpacing;
    if (t >= 1920)
        return 0.0f;
    const float s = static_cast<float>(t) / 48000.0f;
    return 0.9f * std::exp(-s * 60.0f) * std::sin(2.0f * 3.14159265f * 60.0f * s);
}

// The kicks a quarter second later: a ducker joining a letter hears only what comes
// after its first block.
inline float lateKicks(std::uint64_t frame) {
    return frame < offbeat ? 0.0f : kicks(frame - offbeat);
}

// CLAP's transport playing at a frame of 48 kHz.
inline clap_event_transport playingAt(std::uint64_t frame) {
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.song_pos_seconds =
        static_cast<clap_sectime>(std::llround(static_cast<double>(frame) * CLAP_SECTIME_FACTOR / 48000.0));
    return transport;
}

// What the peer can send, by name: "silence" or "offbeat-kicks"; null for any other name.
using Signal = float (*)(std::uint64_t frame);
inline Signal peerSignal(std::string_view name) {
    if (name == "silence")
        return [](std::uint64_t) { return 0.0f; };
    if (name == "offbeat-kicks")
        return lateKicks;
    return nullptr;
}

// Waits until the letter holds at least count peaks; false after the other
// side has kept it waiting for half a minute (a process start under Wine
// takes seconds).
inline bool waitForPeaks(const qop::BusMapping& bus, int letter, std::uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto* sequence = reinterpret_cast<std::uint64_t*>(bus.block() + qop::bus::channelsOffset +
                                                      static_cast<std::size_t>(letter) * qop::bus::channelBytes);
    while (std::atomic_ref<std::uint64_t>(*sequence).load(std::memory_order_acquire) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

} // namespace pumotest
