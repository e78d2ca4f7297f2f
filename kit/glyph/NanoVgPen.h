#pragma once

#include "kit/glyph/Pen.h"

#include <nanovg.h>

namespace kit::glyph {

// Adds the commands to the current NanoVG path; the caller begins the path
// and strokes it.
class NanoVgPen final : public Pen {
public:
    explicit NanoVgPen(NVGcontext* vg) : vg_(vg) {}

    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void quadTo(Point control, Point end) override;
    void cubicTo(Point control1, Point control2, Point end) override;

private:
    NVGcontext* vg_;
};

} // namespace kit::glyph
