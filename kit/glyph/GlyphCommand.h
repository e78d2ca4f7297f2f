#pragma once

#include <cstdint>

namespace kit::glyph {

enum class GlyphOp : std::uint8_t { MoveTo = 0, LineTo = 1, QuadTo = 2, CubicTo = 3 };

// One path command; coordinates are fractions of the box the glyph fills.
struct GlyphCommand {
    GlyphOp op = GlyphOp::MoveTo;
    float x = 0, y = 0;     // end point
    float c1x = 0, c1y = 0; // first control point
    float c2x = 0, c2y = 0; // second control point
};

} // namespace kit::glyph
