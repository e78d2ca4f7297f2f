#pragma once

// The editor's geometry is the drawing layer's below it.
#include "kit/glyph/Geometry.h"

namespace kit::ui {
using glyph::Point;
using glyph::Rect;
} // namespace kit::ui
