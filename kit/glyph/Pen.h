#pragma once

#include "kit/ui/Geometry.h"

namespace kit::glyph {

// Receives a glyph's path commands, already mapped into the target box.
class Pen {
public:
    virtual ~Pen() = default;
    virtual void moveTo(ui::Point p) = 0;
    virtual void lineTo(ui::Point p) = 0;
    virtual void quadTo(ui::Point control, ui::Point end) = 0;
    virtual void cubicTo(ui::Point control1, ui::Point control2, ui::Point end) = 0;
};

} // namespace kit::glyph
