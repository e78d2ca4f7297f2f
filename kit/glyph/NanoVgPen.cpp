#include "kit/glyph/NanoVgPen.h"

namespace kit::glyph {

void NanoVgPen::moveTo(ui::Point p) {
    nvgMoveTo(vg_, p.x, p.y);
}

void NanoVgPen::lineTo(ui::Point p) {
    nvgLineTo(vg_, p.x, p.y);
}

void NanoVgPen::quadTo(ui::Point control, ui::Point end) {
    nvgQuadTo(vg_, control.x, control.y, end.x, end.y);
}

void NanoVgPen::cubicTo(ui::Point control1, ui::Point control2, ui::Point end) {
    nvgBezierTo(vg_, control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

} // namespace kit::glyph
