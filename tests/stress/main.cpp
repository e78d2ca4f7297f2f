// Eight processes with an instance each on one private duck bus, killed and
// restarted at random while the parent checks the ducking, the listener
// counts and the slots; see --help.
#include "tests/stress/StressPlan.h"
#include "tests/stress/StressRun.h"

#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view usage = "usage: bus_stress [--seconds N] [--seed N] [--plugin PATH]\n"
                                   "  --seconds N     how long the run lasts, at least 6 (default 30)\n"
                                   "  --seed N        the seed of the kill and restart plan (default 1)\n"
                                   "  --plugin PATH   the .clap module (default: the one built with this program)\n";

// The whole text must be the number: "12" gives 12, while "12s", an empty text, a leading plus
// sign or a value too large for Number gives nothing. An unsigned Number refuses a minus sign as
// well.
template <class Number> std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<stress::StressOptions> parse(int argc, char** argv) {
    stress::StressOptions options;
    options.module = PUMO_CLAP_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // A missing value reads as empty, which every option below refuses, so an option at the
        // end of the line is a usage error.
        const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--seconds") {
            const auto seconds = numberOf<int>(value);
            // Checked here as well as in makePlan, so that too short a run ends in the usage text
            // and not in an exception.
            if (!seconds || *seconds < stress::shortestRunSeconds)
                return std::nullopt;
            options.seconds = *seconds;
        } else if (option == "--seed") {
            const auto seed = numberOf<std::uint32_t>(value);
            if (!seed)
                return std::nullopt;
            options.seed = *seed;
        } else if (option == "--plugin" && !value.empty()) {
            options.module = value;
        } else {
            return std::nullopt;
        }
        // Steps over the value; the loop's own increment then steps over the option.
        ++i;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
    }
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        // 2 stands for a wrong command line, 1 for a run that found faults or threw.
        return 2;
    }
    try {
        return stress::runStress(*options, std::cout) ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "bus_stress: " << error.what() << "\n";
        return 1;
    }
}
