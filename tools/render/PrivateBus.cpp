/*
 * Gives the process a bus name of its own while a PrivateBus lives: the constructor puts it into
 * the environment, the destructor removes that bus object and restores the earlier value.
 */
#include "tools/render/PrivateBus.h"

#include "products/pumo/bus/DuckBusMapping.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace render {

namespace {

constexpr const char* busVariable = "KIT_BUS";

// The random part has a fixed width, so that no bus name begins with another.
std::string uniqueName() {
    std::random_device entropy;
    const std::uint32_t value = std::uniform_int_distribution<std::uint32_t>{}(entropy);
    std::array<char, 8> digits{};
    // Eight digits hold any 32-bit value, so the conversion cannot run out of room; it writes no
    // leading zeros, so 0x1a2b gives "1a2b" and is padded to "00001a2b".
    const std::string hex(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr);
    return "pumo-render-" + std::to_string(getpid()) + "-" + std::string(digits.size() - hex.size(), '0') + hex;
}

// Copied, since a later setenv may invalidate getenv's pointer; nullopt means unset, as distinct
// from empty.
std::optional<std::string> environmentValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

PrivateBus::PrivateBus() : name_(uniqueName()), previous_(environmentValue(busVariable)) {
    // If this throws, the destructor does not run, and the environment is still unchanged.
    if (setenv(busVariable, name_.c_str(), 1) != 0) {
        throw std::runtime_error(std::string("cannot set ") + busVariable);
    }
}

PrivateBus::~PrivateBus() {
    qop::removeBusObject(name_);
    if (previous_) {
        setenv(busVariable, previous_->c_str(), 1);
    } else {
        unsetenv(busVariable);
    }
}

} // namespace render
