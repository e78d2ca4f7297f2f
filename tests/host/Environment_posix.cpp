/*
 * Reads and changes the process environment through the C library; an unset variable reads as
 * nullopt, while one set to an empty string stays set.
 */
#include "tests/host/Environment.h"

#include <cstdlib>

#include <unistd.h>

namespace testhost {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setVariable(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void removeVariable(const char* name) {
    ::unsetenv(name);
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace testhost
