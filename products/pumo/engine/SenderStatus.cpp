/*
 * Words the status line for a letter, one function for the sending side and one for a ducker with
 * lookahead.
 */
#include "products/pumo/engine/SenderStatus.h"

namespace qop {

SenderStatus senderStatus(std::uint32_t listeners, std::string_view letter, bool withoutTimeline) {
    // Two listeners on A without a timeline give a lit "2 ducking on A, no timeline: newest
    // peaks".
    SenderStatus status = listeners == 0
                              ? SenderStatus{false, std::string("Nothing ducks on ").append(letter)}
                              : SenderStatus{true, std::to_string(listeners).append(" ducking on ").append(letter)};
    if (withoutTimeline)
        status.text.append(", ").append(withoutTimelineText);
    return status;
}

SenderStatus lookaheadStatus(std::string_view letter, bool withoutTimeline) {
    if (withoutTimeline)
        return {false, std::string(letter).append(": ").append(withoutTimelineText)};
    return {true, std::string("Exact on ").append(letter)};
}

} // namespace qop
