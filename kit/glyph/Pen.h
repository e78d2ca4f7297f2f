#pragma once

#include "kit/core/Geometry.h"

namespace kit::glyph {

// Receives a glyph's path commands, already mapped into the target box.
class Pen {
public:
    virtual ~Pen() = default;
    virtual void moveTo(Point p) = 0;
    virtual void lineTo(Point p) = 0;
    virtual void quadTo(Point control, Point end) = 0;
    virtual void cubicTo(Point control1, Point control2, Point end) = 0;
};

} // namespace kit::glyph
