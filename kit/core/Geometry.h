#pragma once

namespace kit {

// Editor geometry in view units, y downwards: the glyph pens draw into it and the
// editor lays out its widgets with it.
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
    bool overlaps(const Rect& other) const {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    Rect grownBy(float margin) const { return {x - margin, y - margin, w + 2 * margin, h + 2 * margin}; }
};

} // namespace kit
