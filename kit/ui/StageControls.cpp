/*
 * Draws three small buttons in the Stage's top right corner and turns presses on them into changes
 * of the shared StageSettings. The settings are the only record of what is chosen: icons and
 * tooltip read them anew each time, so a press needs no further update here. buttonRect gives the
 * layout for both painting and hit-testing, and buttonAt serves presses and hovering alike, so
 * what lights up is what a press would reach.
 */
#include "kit/ui/StageControls.h"

#include "kit/ui/Draw.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace kit::ui {

namespace {
constexpr float margin = 6.0f;
constexpr float buttonSize = 22.0f;
constexpr float buttonPitch = 24.0f;
// Room for three buttons: 2 * 24 + 22 = 70. buttonRect takes a button's place from its
// enumerator's value, so the row fits the values 0 to 2.
constexpr float controlsWidth = 2 * buttonPitch + buttonSize;
constexpr float cornerRadius = 4.0f;
constexpr float tooltipPadding = 8.0f;
constexpr std::array buttons{StageControls::Button::Glow, StageControls::Button::Trails, StageControls::Button::Freeze};
constexpr std::array<const char*, 3> glowTexts{"Glow Off", "Glow Soft", "Glow Bright"};
constexpr std::array<const char*, 3> trailsTexts{"Trails Off", "Trails Short", "Trails Long"};

Rect placement(Rect stage) {
    // A stage that ends at 400 puts the controls at 400 - 6 - 70 = 324.
    return {stage.right() - margin - controlsWidth, stage.y + margin, controlsWidth, buttonSize};
}

NVGcolor litColour() {
    return themeColour(slot::accent);
}

NVGcolor unlitColour() {
    return rgb(palette::secondaryText, 0.55f);
}
} // namespace

StageControls::StageControls(Rect stage, StageSettings& settings)
    : Widget(placement(stage)), stage_(stage), settings_(settings) {}

Rect StageControls::backdropRect() const {
    // Controls at x 324 and y 6 give a box at 322 and 0, 78 by 30: it meets the Stage's top and
    // right edges and reaches 2 past the buttons on the left and below.
    return {bounds.x - 2, bounds.y - margin, bounds.w + 8, bounds.h + 8};
}

Rect StageControls::paintBounds() const {
    const Rect box = backdropRect();
    // Reaches to the Stage's left edge, since the tooltip is drawn left of the buttons, at a width
    // that depends on its text.
    return {stage_.x, box.y, box.right() - stage_.x, box.h};
}

std::optional<Help> StageControls::help() const {
    return Help{"Glow, Trails, Freeze",
                "How the display looks; none of it changes the sound. Glow: how far lit lines glow - Off, Soft, "
                "Bright. Trails: how long what moved stays visible - Off, Short, Long. Each press goes one step on. "
                "Freeze holds the picture, the sound goes on."};
}

Rect StageControls::buttonRect(Button button) const {
    return {bounds.x + buttonPitch * static_cast<float>(button), bounds.y, buttonSize, buttonSize};
}

std::optional<StageControls::Button> StageControls::buttonAt(Point pos) const {
    for (const Button button : buttons)
        if (buttonRect(button).contains(pos))
            return button;
    return std::nullopt;
}

std::optional<StageControls::Button> StageControls::hoveredButton() const {
    // The position alone is not enough: pointer_ counts only while hovered is set.
    return hovered ? buttonAt(pointer_) : std::nullopt;
}

std::optional<std::string> StageControls::tooltip() const {
    const auto button = hoveredButton();
    if (!button)
        return std::nullopt;
    switch (*button) {
    case Button::Glow:
        // The index has to stay below 3 here and for the trails, as operator[] does not check it.
        return glowTexts[settings_.glowIndex()];
    case Button::Trails:
        return trailsTexts[settings_.trailsIndex()];
    case Button::Freeze:
        return settings_.frozen ? "Frozen" : "Freeze";
    }
    return std::nullopt;
}

void StageControls::pointerDown(Point pos, bool) {
    const auto button = buttonAt(pos);
    if (!button)
        return; // the gaps between the buttons do nothing
    switch (*button) {
    case Button::Glow:
        settings_.stepGlow();
        break;
    case Button::Trails:
        settings_.stepTrails();
        break;
    case Button::Freeze:
        settings_.frozen = !settings_.frozen;
        break;
    }
}

void StageControls::draw(NVGcontext* vg) {
    if (backdrop) {
        roundedRect(vg, backdropRect(), cornerRadius);
        nvgFillColor(vg, rgb(palette::darkBox));
        nvgFill(vg);
    }
    const auto underPointer = hoveredButton();
    for (const Button button : buttons) {
        const Rect frame = buttonRect(button);
        roundedRect(vg, frame, cornerRadius);
        nvgFillColor(vg, rgb(underPointer == button ? palette::keyFaceHover : palette::darkBox));
        nvgFill(vg);
        const Point centre{frame.x + frame.w / 2, frame.y + frame.h / 2};
        switch (button) {
        case Button::Glow:
            drawGlowIcon(vg, centre);
            break;
        case Button::Trails:
            drawTrailsIcon(vg, centre);
            break;
        case Button::Freeze:
            drawFreezeIcon(vg, centre);
            break;
        }
    }
    // Comes last, so that the tooltip lies over what was painted before.
    if (const auto text = tooltip())
        drawTooltip(vg, *text);
}

// A ring, with four rays for Soft and eight for Bright.
void StageControls::drawGlowIcon(NVGcontext* vg, Point centre) const {
    const std::size_t level = settings_.glowIndex();
    const NVGcolor colour = level > 0 ? litColour() : unlitColour();
    nvgBeginPath(vg);
    nvgCircle(vg, centre.x, centre.y, 3.5f);
    // Strokes the circle with the glow now set, so that the ring previews the setting.
    strokeGlow(vg, colour, 1.5f, settings_.glow);
    if (level == 0)
        return;
    const std::size_t rays = 4 * level;
    nvgBeginPath(vg);
    for (std::size_t k = 0; k < rays; ++k) {
        // Spread evenly, starting on the right: level 1 gives four rays 90 degrees apart, level 2
        // eight at 45.
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(rays);
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        nvgMoveTo(vg, centre.x + 6 * dx, centre.y + 6 * dy);
        nvgLineTo(vg, centre.x + 8 * dx, centre.y + 8 * dy);
    }
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, 1.25f);
    nvgStroke(vg);
}

// One dot per step, fading towards the left like a trail.
void StageControls::drawTrailsIcon(NVGcontext* vg, Point centre) const {
    const std::size_t level = settings_.trailsIndex();
    for (std::size_t j = 0; j <= level; ++j) {
        const float step = static_cast<float>(j);
        // At level 2 the dots lie at 5, 0 and -5 from the centre, with alpha 1, 0.7 and 0.4 and
        // radii 2.5, 2 and 1.5. Level 0 leaves one grey dot on the right.
        const float alpha = 1.0f - 0.3f * step;
        nvgBeginPath(vg);
        nvgCircle(vg, centre.x + 5 - 5 * step, centre.y, 2.5f - 0.5f * step);
        nvgFillColor(vg, level > 0 ? themeColour(slot::accent, alpha) : rgb(palette::secondaryText, alpha));
        nvgFill(vg);
    }
}

// A pause sign.
void StageControls::drawFreezeIcon(NVGcontext* vg, Point centre) const {
    nvgBeginPath(vg);
    nvgRect(vg, centre.x - 4, centre.y - 5, 3, 10);
    nvgRect(vg, centre.x + 1, centre.y - 5, 3, 10);
    nvgFillColor(vg, settings_.frozen ? litColour() : unlitColour());
    nvgFill(vg);
}

// Left of the controls, so that it grows away from the Stage's edge.
void StageControls::drawTooltip(NVGcontext* vg, const std::string& text) const {
    const float width = labelWidth(vg, text) + 2 * tooltipPadding;
    // A label 60 wide gives a box 76 wide; with the controls at 324 it runs from 242 to 318.
    const Rect box{bounds.x - margin - width, bounds.y, width, bounds.h};
    roundedRect(vg, box, cornerRadius);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    drawLabel(vg, box.right() - tooltipPadding, bounds.y + bounds.h / 2, text, rgb(palette::primaryText),
              NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
}

} // namespace kit::ui
