/*
 * Forwards pen commands to NanoVG one for one, unpacking the points into coordinates; the context
 * pointer is the only state it uses.
 */
#include "kit/glyph/NanoVgPen.h"

namespace kit::glyph {

void NanoVgPen::moveTo(Point p) {
    nvgMoveTo(vg_, p.x, p.y);
}

void NanoVgPen::lineTo(Point p) {
    nvgLineTo(vg_, p.x, p.y);
}

void NanoVgPen::quadTo(Point control, Point end) {
    nvgQuadTo(vg_, control.x, control.y, end.x, end.y);
}

void NanoVgPen::cubicTo(Point control1, Point control2, Point end) {
    nvgBezierTo(vg_, control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

} // namespace kit::glyph
