#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace stress {

struct StressOptions {
    int seconds = 30;
    std::uint32_t seed = 1;
    std::filesystem::path module;
};

// Plays the plan on a bus of its own and prints what it saw; true when no
// fault was found.
bool runStress(const StressOptions& options, std::ostream& out);

} // namespace stress
