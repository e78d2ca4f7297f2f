#include "kit/core/TimelinePosition.h"

#include <cmath>

namespace kit {

namespace {

constexpr double secondsTimeScale = static_cast<double>(CLAP_SECTIME_FACTOR);
// Positions further out than this (about 18 years at 384 kHz) are no timeline's.
constexpr double farthestPosition = 0x1p48;

} // namespace

// Rounded: a host counts in frames, and the fixed point keeps far more than a frame's precision.
std::optional<std::int64_t> timelinePosition(const clap_event_transport& transport, double sampleRate) {
    if (!(transport.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) || !(transport.flags & CLAP_TRANSPORT_IS_PLAYING))
        return std::nullopt;
    const double frames = std::round(static_cast<double>(transport.song_pos_seconds) / secondsTimeScale * sampleRate);
    if (!(std::fabs(frames) < farthestPosition))
        return std::nullopt;
    return static_cast<std::int64_t>(frames);
}

} // namespace kit
