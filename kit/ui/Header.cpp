/*
 * Lays out and draws the top bar and answers presses on its two buttons. Button rectangles are
 * computed from the bounds on each call, so drawing, hovering and pressing agree on where they
 * are. A press changes the View's help state or the plug-in's zoom, and draw reads both back, so
 * the header keeps no copy of either.
 */
#include "kit/ui/Header.h"

#include "kit/ui/Draw.h"
#include "kit/ui/EditorContext.h"
#include "kit/ui/View.h"

#include <array>
#include <cstdio>

namespace kit::ui {

namespace {
constexpr float margin = 16.0f;
constexpr float headerLogoSize = 24.0f;
constexpr float buttonSize = 32.0f;
constexpr float zoomWidth = 56.0f;
constexpr float buttonGap = 8.0f;
constexpr float brandSize = 14.0f;
constexpr float brandSpacing = 2.0f;
constexpr std::array zoomSteps{0.75, 1.0, 1.5, 2.0};

// A zoom of 1.5 gives "150 %"; a value between the steps is rounded to a whole percent.
std::string zoomText(double zoom) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", zoom * 100);
    return text;
}

// Constructing a std::string from a null pointer is undefined, so a null descriptor text becomes
// an empty one.
std::string textOf(const char* text) {
    return text ? text : "";
}
} // namespace

Header::Header(EditorContext& plugin, View& view, Rect area)
    : Widget(area), plugin_(plugin), view_(view), brand_(upper(textOf(plugin.descriptor().vendor))),
      title_(textOf(plugin.descriptor().name)) {}

Rect Header::zoomButton() const {
    return {bounds.right() - margin - zoomWidth, bounds.y + (bounds.h - buttonSize) / 2, zoomWidth, buttonSize};
}

// Placed from the zoom button: in a header from x 0 to 800, zoom starts at 800 - 16 - 56 = 728 and
// help at 728 - 8 - 32 = 688.
Rect Header::helpButton() const {
    const Rect zoom = zoomButton();
    return {zoom.x - buttonGap - buttonSize, zoom.y, buttonSize, buttonSize};
}

// From 1.0 it goes to 1.5, from 1.2 also to 1.5, and from 2.0 back to 0.75.
double Header::nextZoom(double current) {
    // A zoom restored from state may lie between the steps; the margin keeps
    // rounding from stopping on the step it already is at.
    for (double step : zoomSteps)
        if (step > current + 0.01)
            return step;
    return zoomSteps.front();
}

void Header::pointerDown(Point pos, bool) {
    if (helpButton().contains(pos)) {
        view_.setHelpShown(!view_.helpShown());
        // Dropping the target makes the overlay open on the plug-in's own description.
        view_.setHelpTarget(nullptr);
        view_.closeMenu();
    } else if (zoomButton().contains(pos)) {
        plugin_.setZoom(nextZoom(plugin_.zoom()));
    }
}

void Header::draw(NVGcontext* vg) {
    nvgBeginPath(vg);
    // Half a unit up, so the stroke of width 1 lies wholly inside the bounds.
    nvgMoveTo(vg, bounds.x, bounds.bottom() - 0.5f);
    nvgLineTo(vg, bounds.right(), bounds.bottom() - 0.5f);
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    const float cy = bounds.y + bounds.h / 2;
    drawGlyph(vg, {bounds.x + margin, cy - headerLogoSize / 2, headerLogoSize, headerLogoSize}, plugin_.logoGlyph(),
              themeColour(slot::accent), 0.5f);

    const float lx = bounds.x + margin + headerLogoSize + 10;
    const float ly = cy - 6;
    const int align = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
    drawText(vg, lx, ly, brand_, font::monoMedium, brandSize, rgb(palette::secondaryText), align, brandSpacing);
    // Measured with the same font, size and spacing as the brand is drawn with; a mismatch would
    // shift the title's gap.
    const float titleX = lx + textWidth(vg, brand_, font::monoMedium, brandSize, brandSpacing) + 10;
    drawText(vg, titleX, ly, upper(title_), font::monoMedium, brandSize, themeColour(slot::accentText), align,
             brandSpacing);
    drawText(vg, lx, cy + 9, upper(credit), font::mono, 9, rgb(palette::secondaryText), align, 1);

    const Rect help = helpButton();
    drawKeyBox(vg, help, "?", view_.helpShown(), isHovering(help));
    const Rect zoom = zoomButton();
    drawKeyBox(vg, zoom, zoomText(plugin_.zoom()), false, isHovering(zoom));
}

} // namespace kit::ui
