#pragma once

#include "kit/core/Geometry.h"
#include "kit/glyph/GlyphCommand.h"
#include "kit/glyph/Pen.h"

#include <span>

namespace kit::glyph {

// Feeds the glyph to the pen with each point (gx, gy) mapped to
// (x + w * gx, y + h * gy) of the box.
void replayGlyph(std::span<const GlyphCommand> glyph, Rect box, Pen& pen);

} // namespace kit::glyph
