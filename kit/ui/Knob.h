#pragma once

#include "kit/ui/Control.h"

#include <string>

namespace kit::ui {

class EditorContext;

class View;

// Full height of a knob: dial 48, gap 4, value box 20, gap 4, label 11, margin 4.
inline constexpr float knobHeight = 91.0f;

// A rotary control for one continuous parameter: the dial fills the top 48
// units, the value box and the label follow below it. The View is read for
// the state of a text edit on the value box.
class Knob : public Control {
public:
    // An empty label shows the parameter's name.
    Knob(EditorContext& plugin, const View& view, std::uint32_t paramId, Rect area, std::string label = {});

    void draw(NVGcontext* vg) override;
    void pointerDown(Point pos, bool fine) override;
    void pointerDrag(Point pos, bool fine) override;
    void pointerUp() override;
    void doubleClick() override;
    void wheel(float dy, bool fine) override;
    bool wantsTextEdit(Point pos) const override;
    std::string editText() const override;
    void commitEdit(const std::string& text) override;

    // The value box as last laid out (its width follows the widest value text).
    Rect valueBox() const;
    // Normalized ends of the value arc: from the bottom of the range, or from
    // the value 0 when the parameter is bipolar.
    struct Arc {
        double from;
        double to;
    };
    Arc valueArc() const;

private:
    bool isBipolar() const;
    void setNormalized(double normalized);
    float measureValueBox(NVGcontext* vg) const;
    void drawDial(NVGcontext* vg) const;
    void drawValue(NVGcontext* vg, Rect box) const;
    void drawEdit(NVGcontext* vg, Rect box) const;

    const View& view_;
    std::string label_;
    Point lastPointer_;
    float valueBoxWidth_;
    // A press that began a gesture; the press of a double click resets and
    // closes its own, so its release and moves must not touch the value.
    bool dragging_ = false;
};

} // namespace kit::ui
