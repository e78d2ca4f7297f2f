#pragma once

#include "kit/core/Clap.h"

#include <cstdint>
#include <optional>

namespace kit {

// Where a CLAP transport's seconds timeline stands, in frames of sampleRate,
// while it plays; none without one, or for a position no timeline reaches.
std::optional<std::int64_t> timelinePosition(const clap_event_transport& transport, double sampleRate);

} // namespace kit
