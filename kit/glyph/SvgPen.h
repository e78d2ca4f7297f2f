#pragma once

#include "kit/glyph/Pen.h"

#include <initializer_list>
#include <string>

namespace kit::glyph {

// Writes the commands as SVG path data ("M 1.00 2.00 L 3.00 4.00").
class SvgPen final : public Pen {
public:
    void moveTo(Point p) override;
    void lineTo(Point p) override;
    void quadTo(Point control, Point end) override;
    void cubicTo(Point control1, Point control2, Point end) override;

    const std::string& pathData() const { return data_; }

private:
    void append(char command, std::initializer_list<Point> points);

    std::string data_;
};

} // namespace kit::glyph
