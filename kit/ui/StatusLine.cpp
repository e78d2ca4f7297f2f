#include "kit/ui/StatusLine.h"

#include "kit/ui/Draw.h"

#include <cstdint>
#include <utility>

namespace kit::ui {

namespace {
constexpr std::uint32_t litGreen = 0x97D100;   // RGB(151, 209, 0)
constexpr std::uint32_t unlitGreen = 0x2E3E14; // RGB(46, 62, 20)
constexpr float dotInset = 12.0f;
constexpr float textInset = 24.0f;
} // namespace

StatusLine::StatusLine(Rect area, Provider provider) : Widget(area), provider_(std::move(provider)) {}

void StatusLine::animate(double) {
    shown_ = provider_();
}

// Exact comparison: a change only in letter case is still a change, even
// though both draw the same.
bool StatusLine::isAnimating() const {
    return provider_() != shown_;
}

void StatusLine::draw(NVGcontext* vg) {
    roundedRect(vg, bounds, 3);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    const float middle = bounds.y + bounds.h / 2;
    drawDot(vg, {bounds.x + dotInset, middle}, shown_.lit, rgb(litGreen), rgb(unlitGreen));
    nvgScissor(vg, bounds.x, bounds.y, bounds.w, bounds.h);
    drawText(vg, bounds.x + textInset, middle, upper(shown_.text), font::mono, 12, themeColour(slot::accentText),
             NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, 1);
}

} // namespace kit::ui
