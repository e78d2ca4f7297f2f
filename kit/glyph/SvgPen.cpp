#include "kit/glyph/SvgPen.h"

#include "kit/core/NumberText.h"

namespace kit::glyph {

void SvgPen::moveTo(ui::Point p) {
    append('M', {p});
}

void SvgPen::lineTo(ui::Point p) {
    append('L', {p});
}

void SvgPen::quadTo(ui::Point control, ui::Point end) {
    append('Q', {control, end});
}

void SvgPen::cubicTo(ui::Point control1, ui::Point control2, ui::Point end) {
    append('C', {control1, control2, end});
}

void SvgPen::append(char command, std::initializer_list<ui::Point> points) {
    if (!data_.empty())
        data_ += ' ';
    data_ += command;
    for (const ui::Point& p : points) {
        data_ += ' ';
        data_ += formatFixed(p.x, 2);
        data_ += ' ';
        data_ += formatFixed(p.y, 2);
    }
}

} // namespace kit::glyph
