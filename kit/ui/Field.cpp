/*
 * Draws a panel's face and one title row on it, the number first and the title after it.
 */
#include "kit/ui/Field.h"

#include "kit/ui/Draw.h"

#include <cstdio>

namespace kit::ui {

namespace {
// Pads to two digits, so 3 becomes "03", while 100 keeps its three.
std::string twoDigits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}
} // namespace

Field::Field(Rect area, std::string title, int number)
    : Widget(area), title_(std::move(title)), numberText_(twoDigits(number)) {}

void Field::draw(NVGcontext* vg) {
    roundedRect(vg, bounds, 4);
    nvgFillColor(vg, rgb(palette::panel));
    nvgFill(vg);
    const float x = bounds.x + 8;
    const float y = bounds.y + 13;
    const int align = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    drawLabel(vg, x, y, numberText_, themeColour(slot::accentText), align);
    // Starts 8 past the number's measured width, so a longer number pushes the title right.
    drawLabel(vg, x + labelWidth(vg, numberText_) + 8, y, title_, rgb(palette::secondaryText), align);
}

} // namespace kit::ui
