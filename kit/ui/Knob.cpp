/*
 * Turns pointer, wheel and text input into edits of one parameter, and draws its value as an arc,
 * a pointer line and a text box. Drags and wheel steps move a normalized position that ParamInfo
 * converts back to a real value, while a double click and typed text skip that step. A drag is
 * bracketed by beginEdit and endEdit, with dragging_ tying the two together. Drawing measures the
 * value box before placing it, and the hit test for text editing then uses that same width.
 * Without a parameter, input changes nothing and nothing is drawn.
 */
#include "kit/ui/Knob.h"

#include "kit/ui/Draw.h"
#include "kit/ui/EditorContext.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace kit::ui {

namespace {
constexpr float dialSize = 48.0f;
constexpr float capRadius = 15.0f;
constexpr float arcWidth = 3.5f;
// A stroke is centred on its path, so half its width comes off: 24 - 1.75 = 22.25 keeps the outer
// edge within the dial.
constexpr float arcRadius = dialSize / 2 - arcWidth / 2;
constexpr float boxGap = 4.0f;
constexpr float boxHeight = 20.0f;
constexpr float minBoxWidth = 36.0f;
constexpr float valueFontSize = 12.0f;
constexpr double dragRange = 220.0; // view units of travel over the whole range
constexpr double fineDragRange = 1400.0;
constexpr double wheelStep = 0.02;
constexpr double fineWheelStep = 0.004;

// Clockwise from the positive x axis (y down): 270 degrees from lower left over the top.
float dialAngle(double normalized) {
    constexpr double pi = std::numbers::pi;
    // 0 gives 135 degrees (lower left), 0.5 gives 270 (straight up) and 1 gives 405, which is 45
    // past a full turn (lower right).
    return static_cast<float>(0.75 * pi + 1.5 * pi * normalized);
}
} // namespace

// Text can only be measured while drawing, so the box starts at its minimum width and hit tests
// before the first draw still have a box to use.
Knob::Knob(EditorContext& plugin, const View& view, std::uint32_t paramId, Rect area, std::string label)
    : Control(plugin, paramId, area), view_(view), label_(std::move(label)),
      valueBoxWidth_(std::min(minBoxWidth, area.w)) {}

void Knob::pointerDown(Point pos, bool) {
    if (!param())
        return;
    lastPointer_ = pos;
    dragging_ = true;
    plugin().beginEdit(param()->id);
}

void Knob::pointerDrag(Point pos, bool fine) {
    if (!dragging_)
        return;
    // Relative to the previous position, so a value held at an end of its
    // range moves back as soon as the pointer turns.
    const double delta = (lastPointer_.y - pos.y) / (fine ? fineDragRange : dragRange);
    // Y grows downward, so moving up raises the value: 22 units up add 22 / 220 = 0.1 of the
    // range, or about 0.016 in fine mode.
    setNormalized(param()->toNormalized(value()) + delta);
    lastPointer_ = pos;
}

void Knob::pointerUp() {
    // The flag is cleared as it is read, so each beginEdit gets one endEdit and a release without
    // a drag does nothing. A set flag also means pointerDown found a parameter.
    if (std::exchange(dragging_, false))
        plugin().endEdit(param()->id);
}

void Knob::doubleClick() {
    if (!param())
        return;
    // Takes the default as a real value, not a normalized one.
    plugin().editOnce(param()->id, param()->defaultValue);
}

void Knob::wheel(float dy, bool fine) {
    if (!param())
        return;
    const double normalized = param()->toNormalized(value()) + dy * (fine ? fineWheelStep : wheelStep);
    plugin().editOnce(param()->id, param()->fromNormalized(normalized));
}

// Dereferences param() unchecked; its caller, pointerDrag, gets here only while dragging_ is set.
void Knob::setNormalized(double normalized) {
    plugin().setParam(param()->id, param()->fromNormalized(normalized));
}

bool Knob::wantsTextEdit(Point pos) const {
    return param() && valueBox().contains(pos);
}

std::string Knob::editText() const {
    return param() ? plugin().paramText(*param(), value()) : std::string();
}

void Knob::commitEdit(const std::string& text) {
    if (param())
        plugin().setParamFromText(param()->id, text);
}

Rect Knob::valueBox() const {
    const float centre = bounds.x + bounds.w / 2;
    return {std::round(centre - valueBoxWidth_ / 2), bounds.y + dialSize + boxGap, std::round(valueBoxWidth_),
            boxHeight};
}

// Pan counts whatever its range; otherwise the range must mirror around 0 within a relative
// tolerance. -12 to 12 sums to 0 and passes, -12 to 6 sums to -6 and fails. The caller must have
// checked param().
bool Knob::isBipolar() const {
    if (plugin().displayParam(*param()).unit == ParamUnit::Pan)
        return true;
    return param()->min < 0 && std::abs(param()->max + param()->min) < param()->max * 1e-9;
}

Knob::Arc Knob::valueArc() const {
    if (!param())
        return {0, 0};
    const double position = param()->toNormalized(value());
    const double zero = isBipolar() ? param()->toNormalized(0.0) : 0.0;
    // Ordered so that from never exceeds to: with zero at 0.5, a position of 0.25 gives 0.25 to
    // 0.5 and one of 0.8 gives 0.5 to 0.8.
    return {std::min(position, zero), std::max(position, zero)};
}

void Knob::draw(NVGcontext* vg) {
    if (!param())
        return;
    drawDial(vg);
    // Must come before valueBox(), which reads this width.
    valueBoxWidth_ = measureValueBox(vg);
    const Rect box = valueBox();
    roundedRect(vg, box, 3);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    if (editBuffer)
        drawEdit(vg, box);
    else
        drawValue(vg, box);
    const std::string_view label = label_.empty() ? param()->name : std::string_view(label_);
    drawLabel(vg, bounds.x + bounds.w / 2, box.y + 24, label, rgb(palette::secondaryText),
              NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
}

void Knob::drawDial(NVGcontext* vg) const {
    const float cx = bounds.x + bounds.w / 2;
    const float cy = bounds.y + dialSize / 2;
    // Flat ends stop the arcs exactly at their angles. It has to be set on each call because the
    // pointer line below switches to round caps.
    nvgLineCap(vg, NVG_BUTT);
    nvgStrokeWidth(vg, arcWidth);
    nvgBeginPath(vg);
    nvgArc(vg, cx, cy, arcRadius, dialAngle(0), dialAngle(1), NVG_CW);
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStroke(vg);

    const Arc arc = valueArc();
    const float from = dialAngle(arc.from);
    const float to = dialAngle(arc.to);
    // Skips an arc with no visible length, such as a bipolar knob at 0, leaving just the track.
    if (to - from > 0.001f) {
        nvgBeginPath(vg);
        nvgArc(vg, cx, cy, arcRadius, from, to, NVG_CW);
        nvgStrokeColor(vg, themeColour(pressed || hovered ? slot::brightAccent : slot::accent));
        nvgStroke(vg);
    }

    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, capRadius);
    nvgFillColor(vg, rgb(palette::keyFace));
    nvgFill(vg);

    const float angle = dialAngle(param()->toNormalized(value()));
    const float dx = std::cos(angle);
    const float dy = std::sin(angle);
    nvgBeginPath(vg);
    // The line runs from 4.5 to 13 units off the centre; its round end adds 1, which stays inside
    // the cap's radius of 15.
    nvgMoveTo(vg, cx + dx * 0.3f * capRadius, cy + dy * 0.3f * capRadius);
    nvgLineTo(vg, cx + dx * (capRadius - 2), cy + dy * (capRadius - 2));
    nvgLineCap(vg, NVG_ROUND);
    nvgStrokeWidth(vg, 2);
    nvgStrokeColor(vg, rgb(palette::primaryText));
    nvgStroke(vg);
}

float Knob::measureValueBox(NVGcontext* vg) const {
    // Sized for the widest text the value can take, so the box keeps still while dragging.
    const std::array values{value(), param()->min, param()->max, param()->defaultValue};
    float widest = 0;
    for (double v : values)
        widest = std::max(widest, textWidth(vg, plugin().paramText(*param(), v), font::mono, valueFontSize));
    // Text 40 wide gives a box of 56, short text gives 36, and the knob's own width wins over
    // both.
    return std::min(bounds.w, std::max(minBoxWidth, widest + 16));
}

void Knob::drawValue(NVGcontext* vg, Rect box) const {
    drawText(vg, box.x + box.w / 2, box.y + boxHeight / 2, plugin().paramText(*param(), value()), font::mono,
             valueFontSize, themeColour(pressed ? slot::brightAccent : slot::accentText),
             NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

void Knob::drawEdit(NVGcontext* vg, Rect box) const {
    // Inset by half a unit so the one-unit outline falls wholly inside the box.
    roundedRect(vg, {box.x + 0.5f, box.y + 0.5f, box.w - 1, box.h - 1}, 3);
    nvgStrokeColor(vg, themeColour(slot::accent));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    nvgSave(vg);
    // Cuts off text wider than the box; the restore at the end keeps this clip from hiding the
    // label drawn afterwards.
    nvgScissor(vg, box.x, box.y, box.w, box.h);
    const std::string& text = *editBuffer;
    const float width = textWidth(vg, text, font::mono, valueFontSize);
    const float x = std::round(box.x + box.w / 2 - width / 2);
    const float middle = box.y + boxHeight / 2;
    if (view_.replaceOnType() && !text.empty()) {
        // The whole text is selected: the next key replaces it.
        nvgBeginPath(vg);
        nvgRect(vg, x - 1, middle - 7, width + 2, 14);
        nvgFillColor(vg, themeColour(slot::darkAccent));
        nvgFill(vg);
    }
    drawText(vg, x, middle, text, font::mono, valueFontSize, rgb(palette::primaryText),
             NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgBeginPath(vg);
    // The caret stands after the last character, wherever the centred text ends.
    nvgRect(vg, x + width + 1, middle - 7, 1, 14);
    nvgFillColor(vg, themeColour(slot::accent));
    nvgFill(vg);
    nvgRestore(vg);
}

} // namespace kit::ui
