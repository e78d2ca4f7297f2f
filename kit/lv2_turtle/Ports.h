#pragma once

// The port layout of every kit LV2 plug-in: stereo input, an optional stereo
// sidechain, stereo output and the latency, then one control input per
// parameter in table order, then the time port.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit::lv2 {

enum Port : std::uint32_t {
    InputLeft = 0,
    InputRight = 1,
    SidechainLeft = 2,
    SidechainRight = 3,
    OutputLeft = 4,
    OutputRight = 5,
    Latency = 6,
    FirstParam = 7,
};

constexpr std::uint32_t paramPort(std::size_t index) {
    return FirstParam + static_cast<std::uint32_t>(index);
}

// After the last parameter: the host's time positions (an atom sequence).
constexpr std::uint32_t timePort(std::size_t paramCount) {
    return paramPort(paramCount);
}

enum class Group { Input, Sidechain, Output };
enum class Side { Left, Right };

struct AudioPort {
    Port index;
    std::string_view symbol;
    std::string_view name;
    Group group;
    Side side;
};

inline constexpr std::array<AudioPort, 6> audioPorts{{
    {InputLeft, "in_l", "Input L", Group::Input, Side::Left},
    {InputRight, "in_r", "Input R", Group::Input, Side::Right},
    {SidechainLeft, "sidechain_l", "Sidechain L", Group::Sidechain, Side::Left},
    {SidechainRight, "sidechain_r", "Sidechain R", Group::Sidechain, Side::Right},
    {OutputLeft, "out_l", "Output L", Group::Output, Side::Left},
    {OutputRight, "out_r", "Output R", Group::Output, Side::Right},
}};

} // namespace kit::lv2
