#include "products/pumo/engine/SenderStatus.h"

namespace qop {

SenderStatus senderStatus(std::uint32_t listeners, std::string_view letter) {
    if (listeners == 0)
        return {false, std::string("Nothing ducks on ").append(letter)};
    return {true, std::to_string(listeners).append(" ducking on ").append(letter)};
}

} // namespace qop
