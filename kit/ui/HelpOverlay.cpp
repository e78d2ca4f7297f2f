/*
 * Draws the help layer in a fixed order: the dimming, the outlines, then the box with its texts,
 * so that the box covers any outline beneath it. The texts are measured before anything of the box
 * is drawn, because its height decides whether it goes below or above the target. Nothing is kept
 * between frames; the target, the texts and the view size are read from the View on each call.
 */
#include "kit/ui/HelpOverlay.h"

#include "kit/ui/Draw.h"
#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit::ui {

namespace {

constexpr float headerHeight = 48.0f;
constexpr float dimAlpha = 0.62f;
constexpr float outlineRadius = 4.0f;
constexpr float boxWidth = 270.0f;
constexpr float boxRadius = 4.0f;
constexpr float padding = 12.0f;
constexpr float bodyWidth = boxWidth - 2 * padding;
constexpr float bodyTop = 31.0f;
constexpr float bodySize = 13.0f;
constexpr float bodyLineHeight = 1.4f;
// Everything above the body, and the padding below it.
constexpr float boxChrome = bodyTop + padding;
constexpr float hintGap = 10.0f;
constexpr float targetGap = 10.0f;
constexpr float edgeMargin = 8.0f;
constexpr float noTargetTop = 64.0f;
// Keeps the box off the header.
constexpr float minimumTop = headerHeight + edgeMargin;
constexpr std::string_view hint = "Point at a control to see what it does.";

// Shared by measuring and drawing. If the two used different styles, the text would wrap
// differently from what the box was sized for.
void setBodyStyle(NVGcontext* vg) {
    nvgFontFace(vg, font::text);
    nvgFontSize(vg, bodySize);
    nvgTextLetterSpacing(vg, 0);
    nvgTextLineHeight(vg, bodyLineHeight);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
}

// The height of the text wrapped at bodyWidth: NanoVG fills box with left, top, right and bottom.
float bodyHeight(NVGcontext* vg, std::string_view text) {
    setBodyStyle(vg);
    float box[4] = {};
    nvgTextBoxBounds(vg, 0, 0, bodyWidth, text.data(), text.data() + text.size(), box);
    return box[3] - box[1];
}

void drawBody(NVGcontext* vg, Point at, std::string_view text, NVGcolor colour) {
    setBodyStyle(vg);
    nvgFillColor(vg, colour);
    nvgTextBox(vg, at.x, at.y, bodyWidth, text.data(), text.data() + text.size());
}

void dimBelowHeader(NVGcontext* vg, Point viewSize) {
    nvgBeginPath(vg);
    nvgRect(vg, 0, headerHeight, viewSize.x, viewSize.y - headerHeight);
    nvgFillColor(vg, rgb(palette::darkBox, dimAlpha));
    nvgFill(vg);
}

void outlineWidgets(NVGcontext* vg, const View& view, const Widget* target) {
    for (const auto& widget : view.widgets()) {
        if (!widget->help())
            continue;
        const bool isTarget = widget.get() == target;
        const float width = isTarget ? 2.0f : 1.0f;
        // Half the stroke falls inside its path, so this leaves a gap of 3 to the widget at either
        // width: a grow of 4 for width 2, and 3.5 for width 1.
        const float grow = 3 + width / 2;
        const Rect b = widget->bounds;
        roundedRect(vg, {b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow}, outlineRadius);
        nvgStrokeWidth(vg, width);
        nvgStrokeColor(vg, isTarget ? themeColour(slot::brightAccent) : themeColour(slot::accent, 0.55f));
        nvgStroke(vg);
    }
}

// Below the target, or above it when the box would run off the bottom; then
// kept inside the view and off the header.
Rect placeBox(Point viewSize, const Widget* target, float height) {
    // Without a target the box is centred near the top.
    Point at{(viewSize.x - boxWidth) / 2, noTargetTop};
    if (target) {
        const Rect t = target->bounds;
        at = {t.x + t.w / 2 - boxWidth / 2, t.bottom() + targetGap};
        // In a view 400 high, a box of 100 for a target from y 300 to 340 would start at 350 and
        // end at 450, past 392, so it moves up to 300 - 10 - 100 = 190.
        if (at.y + height > viewSize.y - edgeMargin)
            at.y = t.y - targetGap - height;
    }
    // In a view 600 wide, a target centred at x 580 asks for 445 and gets 600 - 270 - 8 = 322.
    if (at.x > viewSize.x - boxWidth - edgeMargin)
        at.x = viewSize.x - boxWidth - edgeMargin;
    else if (at.x < edgeMargin)
        at.x = edgeMargin;
    if (at.y > viewSize.y - edgeMargin - height)
        at.y = viewSize.y - edgeMargin - height;
    else if (at.y < minimumTop)
        at.y = minimumTop;
    return {at.x, at.y, boxWidth, height};
}

void drawBox(NVGcontext* vg, Rect box) {
    roundedRect(vg, box, boxRadius);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    // Inset by half the stroke width, so the border stays inside the box.
    roundedRect(vg, {box.x + 0.5f, box.y + 0.5f, box.w - 1, box.h - 1}, boxRadius);
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

// The plug-in's version follows its name; the credit sits at the right.
void drawAboutRow(NVGcontext* vg, Rect box, std::string_view title, const HelpTexts& texts) {
    // The version is placed by the title's width, so without a title the whole row is left out.
    if (title.empty())
        return;
    const int align = NVG_ALIGN_LEFT | NVG_ALIGN_TOP;
    const float y = box.y + padding;
    drawLabel(vg, box.x + padding + labelWidth(vg, title) + 8, y, texts.version, rgb(palette::secondaryText), align);
    drawLabel(vg, box.right() - padding, y, texts.credit, rgb(palette::secondaryText), NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
}

} // namespace

void drawHelpOverlay(NVGcontext* vg, const View& view) {
    // A target whose help has gone counts as none.
    const Widget* target = view.helpTarget();
    // Asked once and kept, so the box's title and text come from the same answer. A KeyRow, for
    // example, answers for the key under the pointer, and has no help over a key without a
    // parameter.
    const std::optional<Help> targetHelp = target ? target->help() : std::nullopt;
    if (!targetHelp)
        target = nullptr;
    const HelpTexts& texts = view.helpTexts;
    const Help content = targetHelp ? *targetHelp : Help{texts.name, texts.description};

    dimBelowHeader(vg, view.size());
    outlineWidgets(vg, view, target);

    const float textHeight = bodyHeight(vg, content.text);
    // The hint adds its own height and the gap above it. With a text of 36 and a hint of 18 the
    // box is 36 + 43 + 28 = 107 high; the hint then runs from 77 to 95, which leaves the padding
    // of 12 below it.
    const float hintHeight = target ? 0.0f : bodyHeight(vg, hint) + hintGap;
    const Rect box = placeBox(view.size(), target, textHeight + boxChrome + hintHeight);
    drawBox(vg, box);

    drawLabel(vg, box.x + padding, box.y + padding, content.title, themeColour(slot::accentText),
              NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    if (!target)
        drawAboutRow(vg, box, content.title, texts);
    const Point body{box.x + padding, box.y + bodyTop};
    drawBody(vg, body, content.text, rgb(palette::primaryText));
    if (!target)
        drawBody(vg, {body.x, body.y + textHeight + hintGap}, hint, rgb(palette::secondaryText));
}

} // namespace kit::ui
