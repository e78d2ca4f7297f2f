#pragma once

#include "kit/core/ParamInfo.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qop {

// Parameter ids equal their position in the table.
enum ParamId : std::uint32_t {
    Mode = 0,
    Depth = 1,
    Sensitivity = 2,
    Release = 3,
    Source = 4,
    SendTo = 5,
    Mute = 6,
    Mix = 7,
    Delta = 8,
    Lookahead = 9,
};

// The choices' values, in the order of their labels (the parameter ids above
// name the parameters, these what a choice parameter holds).
namespace choice {
enum class Mode { Duck = 0, Send = 1 };
enum class Source { Sidechain = 0, Input = 1, A = 2, B = 3, C = 4, D = 5 };
inline constexpr int letterCount = 4; // A to D: Send To's choices, and the sources from A on

// A choice parameter's value as its choice, truncated toward zero as the engine reads it.
template <typename Choice> constexpr Choice of(double value) {
    return static_cast<Choice>(static_cast<int>(value));
}
constexpr bool isLetter(Source source) {
    return source >= Source::A;
}
// The letter a letter source listens to, 0 for A.
constexpr int letterOf(Source source) {
    return static_cast<int>(source) - static_cast<int>(Source::A);
}
} // namespace choice

extern const std::array<kit::ParamInfo, 10> pumoParams;

inline constexpr std::string_view pumoDescription =
    "Makes a track duck out of the way when the kick hits. Put one Pumo on the kick in Send mode and one on each "
    "track that should pump, on the same letter.";

} // namespace qop
