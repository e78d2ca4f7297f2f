/*
 * Declares the parameter ids, the table they index, the logo and the description text.
 */
#pragma once

#include "kit/core/ParamInfo.h"
#include "kit/glyph/GlyphCommand.h"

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
};

// Ids 0 to 8 fill the nine places; adding or moving an id means changing the table and its size in
// step.
extern const std::array<kit::ParamInfo, 9> pumoParams;
extern const std::array<kit::glyph::GlyphCommand, 4> pumoLogo;

inline constexpr std::string_view pumoDescription =
    "Makes a track duck out of the way when the kick hits. Put one Pumo on the kick in Send mode and one on each "
    "track that should pump, on the same letter.";

} // namespace qop
