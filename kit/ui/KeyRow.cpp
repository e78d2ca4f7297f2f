/*
 * Places a row of keys across the bounds and maps pointer positions to them. Each draw measures
 * the labels, lays the keys out and stores the rectangles, and the pointer methods use those
 * stored rectangles, so a press hits what was last drawn. The parameter id and the help both
 * follow the key nearest the last hover position, so they change as the pointer moves along the
 * row.
 */
#include "kit/ui/KeyRow.h"

#include "kit/ui/Draw.h"

#include <algorithm>

namespace kit::ui {

namespace {
constexpr float keyGap = 8.0f;
constexpr float besidePadding = 30.0f; // dot column 22 + right margin 8
constexpr float stackedPadding = 16.0f;
constexpr float minStackedLabel = 8.0f;

// The width left for keys once the gaps are taken off. count must be at least 1, since count - 1
// would wrap at 0; both callers return early for that.
float available(Rect bounds, std::size_t count) {
    return bounds.w - keyGap * static_cast<float>(count - 1);
}

std::vector<Rect> placeKeys(Rect bounds, std::span<const float> widths) {
    std::vector<Rect> keys;
    keys.reserve(widths.size());
    float x = bounds.x;
    for (float width : widths) {
        keys.push_back({x, bounds.y, width, bounds.h});
        x += width + keyGap;
    }
    return keys;
}
} // namespace

std::vector<Rect> equalKeys(Rect bounds, std::size_t count) {
    if (count == 0)
        return {};
    const std::vector<float> widths(count, available(bounds, count) / static_cast<float>(count));
    return placeKeys(bounds, widths);
}

// Dots go beside the labels if that fits, otherwise above them, and the spare room is shared
// equally. Labels of 30 and 50 in a width of 200 have 192 to use and need 60 + 80 = 140, so each
// key gains 26: 86 and 106. In a width of 120 they have 112, so they stack at 46 and 66.
KeyLayout layoutKeys(Rect bounds, std::span<const float> labelWidths) {
    const std::size_t count = labelWidths.size();
    if (count == 0)
        return {};
    std::vector<float> widths;
    widths.reserve(count);
    float besideNeed = 0;
    float stackedNeed = 0;
    for (float label : labelWidths) {
        besideNeed += label + besidePadding;
        stackedNeed += std::max(label, minStackedLabel) + stackedPadding;
    }
    const float room = available(bounds, count);
    const bool stacked = besideNeed > room;
    const float need = stacked ? stackedNeed : besideNeed;
    // Reached just when stacking does not fit either, as the unstacked need was already found to
    // fit. The labels' widths are then ignored.
    if (room < need)
        return {equalKeys(bounds, count), stacked};
    const float extra = (room - need) / static_cast<float>(count);
    for (float label : labelWidths)
        widths.push_back((stacked ? std::max(label, minStackedLabel) + stackedPadding : label + besidePadding) + extra);
    return {placeKeys(bounds, widths), stacked};
}

// Labels cannot be measured without a NanoVG context, so equal keys stand in until the first draw.
KeyRow::KeyRow(EditorContext& plugin, Rect area, std::vector<KeyEntry> keys)
    : Widget(area), plugin_(plugin), keys_(std::move(keys)), keyRects_(equalKeys(area, keys_.size())) {}

std::optional<std::size_t> KeyRow::keyAt(Point pos) const {
    if (keyRects_.empty())
        return std::nullopt;
    std::size_t key = 0;
    // The 4 is half of keyGap, so a position in a gap goes to the nearer key. Positions left of
    // the row give the first key, and those right of it the last.
    while (pos.x > keyRects_[key].right() + 4 && key + 1 < keyRects_.size())
        ++key;
    return key;
}

const ParamInfo* KeyRow::hoveredParam() const {
    const auto key = keyAt(hoverPos_);
    // The index is valid for keys_ too, because both layouts return one rectangle per key.
    return key ? keys_[*key].param : nullptr;
}

std::optional<std::uint32_t> KeyRow::paramId() const {
    if (const ParamInfo* param = hoveredParam())
        return param->id;
    return std::nullopt;
}

std::optional<Help> KeyRow::help() const {
    if (const ParamInfo* param = hoveredParam())
        return Help{std::string(param->name), std::string(param->help)};
    return std::nullopt;
}

void KeyRow::pointerDown(Point pos, bool) {
    // Presses in the gaps between keys do nothing.
    if (const auto key = keyAt(pos); key && keyRects_[*key].contains(pos))
        activateKey(*key);
}

void KeyRow::hover(Point pos) {
    hoverPos_ = pos;
}

void KeyRow::draw(NVGcontext* vg) {
    std::vector<float> labelWidths;
    labelWidths.reserve(keys_.size());
    for (const KeyEntry& key : keys_)
        labelWidths.push_back(labelWidth(vg, key.label));
    KeyLayout layout = layoutKeys(bounds, labelWidths);
    // Stored before the keys are drawn, since drawKey reads keyRects_ and stacked_.
    keyRects_ = std::move(layout.keys);
    stacked_ = layout.stacked;
    for (std::size_t key = 0; key < keys_.size(); ++key)
        drawKey(vg, key);
}

void KeyRow::drawKey(NVGcontext* vg, std::size_t key) const {
    const Rect rect = keyRects_[key];
    const bool highlighted = isHighlighted(key) || (hovered && rect.contains(hoverPos_));
    const bool on = isOn(key);
    drawKeyFace(vg, rect, rgb(highlighted ? palette::keyFaceHover : palette::keyFace));
    const NVGcolor labelColour = rgb(highlighted || on ? palette::primaryText : palette::secondaryText);
    const float centre = rect.x + rect.w / 2;
    const int align = NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE;
    if (stacked_) {
        drawDot(vg, {centre, rect.y + 0.3f * rect.h}, on);
        drawLabel(vg, centre, rect.y + 0.7f * rect.h, keys_[key].label, labelColour, align);
    } else {
        drawDot(vg, {rect.x + 12, rect.y + rect.h / 2}, on);
        // Centres the label between the dot column and the right margin: for a key at 0 that is 86
        // wide, (22 + 78) / 2 = 50.
        drawLabel(vg, (rect.x + 22 + rect.right() - 8) / 2, rect.y + rect.h / 2, keys_[key].label, labelColour, align);
    }
}

} // namespace kit::ui
