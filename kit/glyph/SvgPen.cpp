/*
 * Builds SVG path data in one growing string: the pen methods pass a command letter and its points
 * to append, control points before the end point as SVG expects.
 */
#include "kit/glyph/SvgPen.h"

#include "kit/core/NumberText.h"

namespace kit::glyph {

void SvgPen::moveTo(Point p) {
    append('M', {p});
}

void SvgPen::lineTo(Point p) {
    append('L', {p});
}

void SvgPen::quadTo(Point control, Point end) {
    append('Q', {control, end});
}

void SvgPen::cubicTo(Point control1, Point control2, Point end) {
    append('C', {control1, control2, end});
}

void SvgPen::append(char command, std::initializer_list<Point> points) {
    // Separates commands without a leading space.
    if (!data_.empty())
        data_ += ' ';
    data_ += command;
    for (const Point& p : points) {
        data_ += ' ';
        data_ += formatFixed(p.x, 2);
        data_ += ' ';
        data_ += formatFixed(p.y, 2);
    }
}

} // namespace kit::glyph
