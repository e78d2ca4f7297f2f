/*
 * Walks a glyph's path commands in order and hands each to the matching pen method, with its
 * points scaled into the box.
 */
#include "kit/glyph/GlyphReplay.h"

namespace kit::glyph {

void replayGlyph(std::span<const GlyphCommand> glyph, Rect box, Pen& pen) {
    // In a box with x 10 and w 20, gx 0.5 lands at 20.
    const auto map = [box](float gx, float gy) { return Point{box.x + box.w * gx, box.y + box.h * gy}; };
    for (const GlyphCommand& command : glyph) {
        const Point end = map(command.x, command.y);
        switch (command.op) {
        case GlyphOp::MoveTo:
            pen.moveTo(end);
            break;
        case GlyphOp::LineTo:
            pen.lineTo(end);
            break;
        case GlyphOp::QuadTo:
            pen.quadTo(map(command.c1x, command.c1y), end);
            break;
        case GlyphOp::CubicTo:
            pen.cubicTo(map(command.c1x, command.c1y), map(command.c2x, command.c2y), end);
            break;
        }
    }
}

} // namespace kit::glyph
