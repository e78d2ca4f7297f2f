#pragma once

#include "kit/glyph/Pen.h"

#include <initializer_list>
#include <string>

namespace kit::glyph {

// Writes the commands as SVG path data ("M 1.00 2.00 L 3.00 4.00").
class SvgPen final : public Pen {
public:
    void moveTo(ui::Point p) override;
    void lineTo(ui::Point p) override;
    void quadTo(ui::Point control, ui::Point end) override;
    void cubicTo(ui::Point control1, ui::Point control2, ui::Point end) override;

    const std::string& pathData() const { return data_; }

private:
    void append(char command, std::initializer_list<ui::Point> points);

    std::string data_;
};

} // namespace kit::glyph
