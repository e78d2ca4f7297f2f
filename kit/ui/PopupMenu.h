#pragma once

#include "kit/core/Geometry.h"
#include "kit/core/MenuItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct NVGcontext;

namespace kit::ui {

// Width of a row's label as it is drawn (sections in the label style, other
// rows in "mono" 12); drawing measures with NanoVG, tests may pass their own.
using MenuLabelWidth = std::function<float(const MenuItem&)>;

// A stack of menu levels: the root level at the anchor and one level per open
// submenu. The menu owns its items; levels only look into them.
class PopupMenu {
public:
    struct Level {
        Level(std::span<const MenuItem> levelItems, Point levelAnchor, std::optional<float> right = std::nullopt)
            : items(levelItems), anchor(levelAnchor), alternativeRight(right) {}

        std::span<const MenuItem> items;
        Point anchor;
        // Where a submenu that does not fit on the right ends instead (just
        // inside its parent); none for the root, which backs off the view edge.
        std::optional<float> alternativeRight;
        bool placed = false;
        Rect rect;
        std::vector<Rect> rows;
        int hovered = -1;
    };

    // closes: the menu is done; action: what the chosen row runs (may be
    // empty), to be run once the menu is gone.
    struct Click {
        bool closes = false;
        std::function<void()> action;
    };

    PopupMenu(MenuItems items, Point anchor);
    // A copy would look into the original's items; a move keeps them in place.
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    PopupMenu(PopupMenu&&) = default;
    PopupMenu& operator=(PopupMenu&&) = default;

    // Places every level not placed yet; a level is placed when first drawn.
    void placeLevels(Point viewSize, const MenuLabelWidth& labelWidth);
    void draw(NVGcontext* vg, Point viewSize);
    void track(Point pos);
    Click click(Point pos) const;

    const std::vector<Level>& levels() const { return levels_; }

private:
    struct Hit {
        std::size_t level;
        int row;
    };
    std::optional<Hit> hitAt(Point pos) const;
    void openSubmenu(std::size_t parent, int row);

    MenuItems items_;
    std::vector<Level> levels_;
};

} // namespace kit::ui
