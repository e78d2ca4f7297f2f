#pragma once

#include "kit/glyph/Pen.h"

#include <nanovg.h>

namespace kit::glyph {

// Adds the commands to the current NanoVG path; the caller begins the path
// and strokes it.
class NanoVgPen final : public Pen {
public:
    explicit NanoVgPen(NVGcontext* vg) : vg_(vg) {}

    void moveTo(ui::Point p) override;
    void lineTo(ui::Point p) override;
    void quadTo(ui::Point control, ui::Point end) override;
    void cubicTo(ui::Point control1, ui::Point control2, ui::Point end) override;

private:
    NVGcontext* vg_;
};

} // namespace kit::glyph
