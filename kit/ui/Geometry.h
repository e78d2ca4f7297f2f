#pragma once

namespace kit::ui {

// View units, y downwards.
struct Point {
    float x = 0;
    float y = 0;
};

struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool contains(Point p) const { return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h; }
};

} // namespace kit::ui
