#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qop {

// What a sending instance's status line shows.
struct SenderStatus {
    bool lit = false;
    std::string text;
};

// Why a letter is not exact, when it runs without timeline positions.
inline constexpr std::string_view withoutTimelineText = "no timeline: newest peaks";

SenderStatus senderStatus(std::uint32_t listeners, std::string_view letter, bool withoutTimeline);
// A ducker on letter with lookahead: exact while the timeline plays.
SenderStatus lookaheadStatus(std::string_view letter, bool withoutTimeline);

} // namespace qop
