#include "kit/capture/FileReplace.h"

#include <array>
#include <charconv>
#include <random>

namespace kit::capture {

// Random, so that nobody can lay a link in the way beforehand; short, so that it fits
// wherever the final name does.
std::string temporaryName() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), generator(), 36).ptr;
    return ".kit-capture-" + std::string(digits.data(), end) + ".tmp";
}

} // namespace kit::capture
