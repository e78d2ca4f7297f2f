#pragma once

#include "kit/ui/StageSettings.h"
#include "kit/ui/Widget.h"

#include <optional>
#include <string>

namespace kit::ui {

// Three small buttons in the Stage's top-right corner that set how the
// display looks: Glow, Trails and Freeze. Each press goes one step on; none
// of it is a parameter, so it changes no sound and makes no undo step.
class StageControls final : public Widget {
public:
    enum class Button { Glow = 0, Trails = 1, Freeze = 2 };

    // Placed from the Stage's rectangle.
    StageControls(Rect stage, StageSettings& settings);

    void draw(NVGcontext* vg) override;
    void pointerDown(Point pos, bool fine) override;
    void hover(Point pos) override { pointer_ = pos; }
    std::optional<Help> help() const override;
    // The band of the Stage's top edge that holds the backdrop and the tooltip, which grows
    // leftwards from the buttons.
    Rect paintBounds() const override;

    Rect buttonRect(Button button) const;
    // The button under the last hover position while hovered.
    std::optional<Button> hoveredButton() const;
    // What the hovered button's tooltip reads.
    std::optional<std::string> tooltip() const;

    bool backdrop = false; // a dark box behind the buttons, for a busy Stage

private:
    std::optional<Button> buttonAt(Point pos) const;
    Rect backdropRect() const;
    void drawGlowIcon(NVGcontext* vg, Point centre) const;
    void drawTrailsIcon(NVGcontext* vg, Point centre) const;
    void drawFreezeIcon(NVGcontext* vg, Point centre) const;
    void drawTooltip(NVGcontext* vg, const std::string& text) const;

    Rect stage_;
    StageSettings& settings_;
    Point pointer_;
};

} // namespace kit::ui
