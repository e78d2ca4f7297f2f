#pragma once

#include "kit/ui/Widget.h"

#include <string>
#include <string_view>

namespace kit::ui {

class EditorContext;

class View;

// The top bar of every editor: logo, brand and name, credit, the help button
// and the zoom button.
class Header : public Widget {
public:
    // Who made the framework, under the maker's name (the descriptor's vendor).
    static constexpr std::string_view credit = "by Mr. qop";

    Header(EditorContext& plugin, View& view, Rect area);

    void draw(NVGcontext* vg) override;
    void pointerDown(Point pos, bool fine) override;
    void hover(Point pos) override { hoverPos_ = pos; }

    Rect helpButton() const;
    Rect zoomButton() const;
    // The zoom after current on the button's steps; past the last it starts over.
    static double nextZoom(double current);

private:
    bool isHovering(Rect button) const { return hovered && button.contains(hoverPos_); }

    EditorContext& plugin_;
    View& view_;
    std::string brand_;
    std::string title_;
    Point hoverPos_;
};

} // namespace kit::ui
