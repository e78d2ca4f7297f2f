/*
 * Looks a variable up in the process environment; one set to nothing still counts as set.
 */
#include "kit/capture/Capture.h"

#include <cstdlib>

namespace kit::capture {

std::optional<std::string> readVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace kit::capture
