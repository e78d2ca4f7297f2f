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

SenderStatus senderStatus(std::uint32_t listeners, std::string_view letter);

} // namespace qop
