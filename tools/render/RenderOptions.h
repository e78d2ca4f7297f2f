#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace render {

// A mistake in the command line or in what it names: reported, and the tool exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A --set key, the CLAP id of its parameter and the name the module gives that parameter.
struct ParamKey {
    std::string_view key;
    std::uint32_t id;
    std::string_view name;
};

inline constexpr std::array paramKeys{
    ParamKey{"mode", 0, "Mode"},
    ParamKey{"depth", 1, "Depth"},
    ParamKey{"sensitivity", 2, "Sensitivity"},
    ParamKey{"release", 3, "Release"},
    ParamKey{"source", 4, "Listen To"},
    ParamKey{"send_to", 5, "Send To"},
    ParamKey{"mute", 6, "Mute"},
    ParamKey{"mix", 7, "Mix"},
    ParamKey{"delta", 8, "Delta"},
    ParamKey{"lookahead", 9, "Lookahead"},
};

// The id of a key of the table; only for keys it holds.
consteval std::uint32_t paramId(std::string_view key) {
    for (const ParamKey& param : paramKeys) {
        if (param.key == key) {
            return param.id;
        }
    }
    throw "no such parameter key";
}

// One --set, as typed: the value is read later by the plug-in itself.
struct ParamSetting {
    ParamKey param;
    std::string valueText;
};

struct RenderOptions {
    std::filesystem::path send; // empty: the built-in demo
    std::vector<std::filesystem::path> ducks;
    std::vector<ParamSetting> settings; // for the Duck instances, in command-line order
    std::filesystem::path plugin;
    std::filesystem::path outDir = "pumo-render-out";
    // Plays in real time, looping, with the first Duck instance's editor open; writes no files.
    bool editor = false;
    std::optional<double> seconds; // with the editor: stop after this long, else when it is closed
    bool help = false;

    bool isDemo() const { return send.empty(); }
};

// Reads the arguments after the program name; throws UsageError.
RenderOptions parseOptions(std::span<const std::string> args, const std::filesystem::path& defaultPlugin);

std::string usageText();

} // namespace render
