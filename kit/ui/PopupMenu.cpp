/*
 * Lays out, draws and hit-tests a popup menu kept as a stack of open levels, the root first and
 * each submenu after its parent. draw places new levels before painting them, track turns pointer
 * moves into hovered rows and opens or closes submenus, and click reports what a press means
 * without changing the menu. place fills a level's rectangle and rows, and painting, hit-testing
 * and the anchors of submenus all read them, so a level has to be placed before it is drawn.
 */
#include "kit/ui/PopupMenu.h"

#include "kit/ui/Draw.h"

#include <algorithm>
#include <utility>

namespace kit::ui {

namespace {

constexpr float viewMargin = 4;
constexpr float boxPadding = 5;
constexpr float minimumWidth = 150;
constexpr float chevronSpace = 22;
constexpr float submenuOverlap = 2;
constexpr int valueAlign = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;

float rowHeight(MenuItemKind kind) {
    switch (kind) {
    case MenuItemKind::Separator:
        return 9;
    case MenuItemKind::Section:
        return 24;
    default:
        return 26;
    }
}

// Also where labels start, relative to the level's left edge.
float checkColumn(std::span<const MenuItem> items) {
    // One check row shifts the labels of its whole level, so that they stay in one column: 32
    // leaves room for the dot that drawRow centres at 20.
    const bool anyCheck =
        std::ranges::any_of(items, [](const MenuItem& item) { return item.kind == MenuItemKind::Check; });
    return anyCheck ? 32.0f : 16.0f;
}

bool isChoosable(const MenuItem& item) {
    return item.enabled && (item.kind == MenuItemKind::Action || item.kind == MenuItemKind::Check);
}

bool highlights(const MenuItem& item) {
    return item.enabled && (item.kind == MenuItemKind::Action || item.kind == MenuItemKind::Check ||
                            item.kind == MenuItemKind::Submenu);
}

// A submenu without children still highlights when enabled but opens no level.
bool opensSubmenu(const MenuItem& item) {
    return item.kind == MenuItemKind::Submenu && item.enabled && !item.children.empty();
}

void place(PopupMenu::Level& level, Point viewSize, const MenuLabelWidth& labelWidth) {
    const float column = checkColumn(level.items);
    float width = minimumWidth;
    float height = 2 * boxPadding;
    for (const MenuItem& item : level.items) {
        // A label 120 wide in a level without checks needs 120 + 16 + 22 + 10 = 168; one of 90
        // needs 138 and gets the minimum of 150.
        width = std::max(width, labelWidth(item) + column + chevronSpace + 2 * boxPadding);
        height += rowHeight(item.kind);
    }

    const float viewRight = viewSize.x - viewMargin;
    float x = level.anchor.x;
    // A root 168 wide anchored at 300 in a view 400 wide would end at 468, past 396, so it starts
    // at 396 - 168 = 228. A submenu ends at its alternative right edge instead, which flips it to
    // the parent's left. The left margin is applied last and wins.
    if (x + width > viewRight)
        x = level.alternativeRight.value_or(viewRight) - width;
    x = std::max(viewMargin, x);
    float y = std::min(level.anchor.y, viewSize.y - viewMargin - height);
    // A level taller than the view starts at the top margin and runs off the bottom.
    y = std::max(viewMargin, y);

    level.rect = {x, y, width, height};
    level.rows.clear();
    float top = y + boxPadding;
    for (const MenuItem& item : level.items) {
        const float h = rowHeight(item.kind);
        level.rows.push_back({x + boxPadding, top, width - 2 * boxPadding, h});
        top += h;
    }
    level.placed = true;
}

void fillRect(NVGcontext* vg, Rect rect, NVGcolor colour) {
    nvgBeginPath(vg);
    nvgRect(vg, rect.x, rect.y, rect.w, rect.h);
    nvgFillColor(vg, colour);
    nvgFill(vg);
}

void drawSeparator(NVGcontext* vg, Rect row) {
    const float middle = row.y + row.h / 2;
    nvgBeginPath(vg);
    nvgMoveTo(vg, row.x + 6, middle);
    nvgLineTo(vg, row.right() - 6, middle);
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

void drawChevron(NVGcontext* vg, Rect row, NVGcolor colour) {
    const float right = row.right();
    const float middle = row.y + row.h / 2;
    nvgBeginPath(vg);
    nvgMoveTo(vg, right - 14, middle - 4);
    nvgLineTo(vg, right - 10, middle);
    nvgLineTo(vg, right - 14, middle + 4);
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, 1.5f);
    nvgStroke(vg);
}

void drawRow(NVGcontext* vg, const MenuItem& item, Rect row, float levelX, float labelX, bool hovered) {
    const float middle = row.y + row.h / 2;
    const bool highlighted = hovered && highlights(item);
    if (highlighted) {
        fillRect(vg, row, themeColour(slot::darkAccent));
        fillRect(vg, {row.x, row.y, 2, row.h}, themeColour(slot::accent));
    }
    const NVGcolor labelColour = !item.enabled ? rgb(palette::disabledText)
                                 : highlighted ? themeColour(slot::accentText)
                                               : rgb(palette::primaryText);
    drawText(vg, labelX, middle, item.label, font::mono, 12, labelColour, valueAlign);
    if (item.kind == MenuItemKind::Check)
        drawDot(vg, {levelX + 20, middle}, item.checked && item.enabled);
    if (item.kind == MenuItemKind::Submenu) {
        const NVGcolor chevronColour = !item.enabled ? rgb(palette::disabledText)
                                       : highlighted ? themeColour(slot::accentText)
                                                     : rgb(palette::secondaryText);
        drawChevron(vg, row, chevronColour);
    }
}

void drawLevel(NVGcontext* vg, const PopupMenu::Level& level) {
    const Rect& box = level.rect;
    roundedRect(vg, box, 4);
    nvgFillColor(vg, rgb(palette::darkBox));
    nvgFill(vg);
    roundedRect(vg, {box.x + 0.5f, box.y + 0.5f, box.w - 1, box.h - 1}, 4);
    nvgStrokeColor(vg, rgb(palette::line));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    const float labelX = box.x + checkColumn(level.items);
    for (std::size_t i = 0; i < level.items.size(); ++i) {
        const MenuItem& item = level.items[i];
        const Rect& row = level.rows[i];
        switch (item.kind) {
        case MenuItemKind::Separator:
            drawSeparator(vg, row);
            break;
        case MenuItemKind::Section:
            drawLabel(vg, labelX, row.y + row.h / 2, item.label, rgb(palette::secondaryText), valueAlign);
            break;
        default:
            drawRow(vg, item, row, box.x, labelX, level.hovered == static_cast<int>(i));
            break;
        }
    }
}

} // namespace

PopupMenu::PopupMenu(MenuItems items, Point anchor) : items_(std::move(items)) {
    // The span has to look into the member: the parameter has been moved from by now.
    levels_.emplace_back(items_, anchor);
}

void PopupMenu::placeLevels(Point viewSize, const MenuLabelWidth& labelWidth) {
    for (Level& level : levels_)
        if (!level.placed)
            place(level, viewSize, labelWidth);
}

void PopupMenu::draw(NVGcontext* vg, Point viewSize) {
    // The measuring styles have to match those drawLevel and drawRow paint with, or labels could
    // outgrow their level.
    placeLevels(viewSize, [vg](const MenuItem& item) {
        return item.kind == MenuItemKind::Section ? labelWidth(vg, item.label)
                                                  : textWidth(vg, item.label, font::mono, 12);
    });
    for (const Level& level : levels_)
        drawLevel(vg, level);
}

void PopupMenu::track(Point pos) {
    const std::optional<Hit> hit = hitAt(pos);
    if (!hit) {
        // Off the menu, only the deepest level loses its highlight. The levels above keep theirs,
        // which marks the path to the open submenu, and nothing closes.
        levels_.back().hovered = -1;
        return;
    }
    Level& level = levels_[hit->level];
    const bool deepest = hit->level + 1 == levels_.size();
    // The same row still needs work when deeper levels are open: coming back to it clears the
    // hover in its submenu and closes the levels beyond.
    if (level.hovered == hit->row && deepest)
        return;
    level.hovered = hit->row;
    openSubmenu(hit->level, hit->row);
}

// Closes the levels below parent and opens the submenu of its row, if any.
void PopupMenu::openSubmenu(std::size_t parent, int row) {
    const auto deeper = levels_.begin() + static_cast<std::ptrdiff_t>(parent) + 1;
    const Level& level = levels_[parent];
    const MenuItem* item = row >= 0 ? &level.items[static_cast<std::size_t>(row)] : nullptr;
    // Row -1, the level's padding, closes the deeper levels just as a row without a submenu does.
    if (!item || !opensSubmenu(*item)) {
        levels_.erase(deeper, levels_.end());
        return;
    }
    // Reopening the submenu already shown keeps its placement: it would be
    // placed the same, and an unplaced level takes no clicks until drawn.
    if (deeper != levels_.end() && deeper->items.data() == item->children.data()) {
        deeper->hovered = -1;
        levels_.erase(deeper + 1, levels_.end());
        return;
    }
    // Raised by the padding, so that the submenu's first row lines up with the parent's: a row at
    // y 105 gives an anchor at 100, and place starts the rows at 105 again.
    const Point anchor{level.rect.right() - submenuOverlap, level.rows[static_cast<std::size_t>(row)].y - boxPadding};
    // Built before levels_ changes: push_back may reallocate and leave the reference level
    // dangling.
    Level submenu(item->children, anchor, level.rect.x + submenuOverlap);
    levels_.erase(deeper, levels_.end());
    levels_.push_back(std::move(submenu));
}

PopupMenu::Click PopupMenu::click(Point pos) const {
    const std::optional<Hit> hit = hitAt(pos);
    // A press outside closes the menu with no action; padding, disabled rows, separators, sections
    // and submenu rows give the default Click, which leaves it open.
    if (!hit)
        return {true, {}};
    if (hit->row < 0)
        return {};
    const MenuItem& item = levels_[hit->level].items[static_cast<std::size_t>(hit->row)];
    if (!isChoosable(item))
        return {};
    return {true, item.action};
}

std::optional<PopupMenu::Hit> PopupMenu::hitAt(Point pos) const {
    // Deepest first, since a submenu overlaps its parent and is painted over it. The first level
    // that contains the point decides, even when only its padding is hit.
    for (std::size_t i = levels_.size(); i-- > 0;) {
        const Level& level = levels_[i];
        if (!level.placed || !level.rect.contains(pos))
            continue;
        const auto row = std::ranges::find_if(level.rows, [pos](const Rect& r) { return r.contains(pos); });
        const int index = row == level.rows.end() ? -1 : static_cast<int>(row - level.rows.begin());
        return Hit{i, index};
    }
    return std::nullopt;
}

} // namespace kit::ui
