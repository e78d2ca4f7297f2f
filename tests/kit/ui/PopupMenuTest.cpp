/*
 * Checks how a popup menu lays out its levels, follows the pointer, answers clicks and draws
 * itself. The layout and pointer tests build an item list, place the levels with a simple text
 * measure and compare exact rectangles, so the expected numbers can be worked out by hand. Pointer
 * positions are taken from the placed rows, which is why placing comes before tracking or
 * clicking. Tracking can open a further level, which has to be placed in turn. The drawing test
 * leaves the placing to draw and reads the result from a recording canvas.
 */
#include "kit/ui/PopupMenu.h"

#include "kit/ui/Draw.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace {

using kit::MenuItem;
using kit::MenuItems;
using kit::Point;
using kit::Rect;
using kit::ui::PopupMenu;

// Equal to the recording canvas's default frame, so the drawing test places its menu in a view of
// the same size as the frame.
constexpr Point viewSize{528, 640};

// Stands in for real text measuring, so widths depend on no font: "Reset" has 5 bytes and measures
// 35.
float sevenPerByte(const MenuItem& item) {
    return 7.0f * static_cast<float>(item.label.size());
}

// The callbacks do nothing but are not empty, so a click on such a row still returns an action
// that tests as true.
MenuItems actions(std::initializer_list<const char*> labels) {
    MenuItems items;
    for (const char* label : labels)
        items.push_back(MenuItem::actionItem(label, [] {}));
    return items;
}

// A level has usable rows only once it is placed, so tests that track or click by row start from
// here.
PopupMenu placedMenu(MenuItems items, Point anchor) {
    PopupMenu menu(std::move(items), anchor);
    menu.placeLevels(viewSize, sevenPerByte);
    return menu;
}

Point centre(Rect r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

void expectRect(Rect actual, Rect expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
    EXPECT_FLOAT_EQ(actual.h, expected.h);
}

// Reset, a submenu of two, and the submenu opened.
struct TwoLevels {
    // Tracking the second row opens the submenu, but its level has no position yet. The second
    // placing gives it one; without it the submenu's rows could not be aimed at.
    explicit TwoLevels(Point anchor) : menu(items(), anchor) {
        menu.placeLevels(viewSize, sevenPerByte);
        menu.track(centre(menu.levels()[0].rows[1]));
        menu.placeLevels(viewSize, sevenPerByte);
    }
    static MenuItems items() {
        MenuItems root = actions({"Reset"});
        root.push_back(MenuItem::submenu("Automation", actions({"Show", "Hide"})));
        return root;
    }
    // Uses at(), so a test that asks for the submenu after it closed gets an exception instead of
    // a read past the end.
    const PopupMenu::Level& sub() const { return menu.levels().at(1); }
    PopupMenu menu;
};

TEST(PopupMenu, RowsStackByKindAndLabelsWidenTheLevel) {
    MenuItems items;
    items.push_back(MenuItem::section("Host"));
    items.push_back(MenuItem::actionItem("Reset to -12.0 dB", [] {}));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::checkItem("Bypass", true, [] {}));
    items.push_back(MenuItem::submenu("More", actions({"Deep"})));
    const PopupMenu menu = placedMenu(std::move(items), {100, 50});

    // 17 bytes of label, the check column (32), the chevron space and padding.
    const PopupMenu::Level& level = menu.levels()[0];
    // The width is 119 + 32 + 22 + 10 = 183. The height is 5 of padding above and below plus the
    // row heights, 121 in all.
    expectRect(level.rect, {100, 50, 119 + 32 + 22 + 10, 10 + 24 + 26 + 9 + 26 + 26});
    // Each top is the one before plus that row's height, starting 5 below the level's top: 55 + 24
    // = 79, 79 + 26 = 105, 105 + 9 = 114, 114 + 26 = 140.
    const float tops[] = {55, 79, 105, 114, 140};
    const float heights[] = {24, 26, 9, 26, 26};
    ASSERT_EQ(level.rows.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        expectRect(level.rows[i], {105, tops[i], 173, heights[i]});

    // Without a check item the column is 16; short labels keep the width at 150.
    EXPECT_FLOAT_EQ(placedMenu(actions({"Reset to -12.0 dB"}), {100, 50}).levels()[0].rect.w, 119 + 16 + 32);
    // 35 + 16 + 32 would be only 83, so the minimum width of 150 applies.
    EXPECT_FLOAT_EQ(placedMenu(actions({"Reset"}), {100, 50}).levels()[0].rect.w, 150);
}

TEST(PopupMenu, TheRootLevelStaysFourUnitsInsideTheView) {
    struct Placement {
        const char* what;
        Point anchor;
        std::string label;
        Point expected;
    };
    // With two action rows a level is 62 high, and with short labels 150 wide. The largest x that
    // keeps the margin is therefore 528 - 4 - 150 = 374, which both 374 and 450 end up at. The 100
    // byte label needs 700 + 48 = 748, more than the view has; then the left margin wins and x is
    // 4.
    const Placement placements[] = {
        {"room enough: at the anchor", {100, 50}, "Reset", {100, 50}},
        {"exactly fitting on the right", {374, 50}, "Reset", {374, 50}},
        {"near the right edge: left of the anchor", {450, 50}, "Reset", {374, 50}},
        {"near the bottom: moved up", {100, 600}, "Reset", {100, 640 - 4 - 62}},
        {"at the top left corner", {1, 2}, "Reset", {4, 4}},
        {"wider than the view", {300, 50}, std::string(100, 'x'), {4, 50}},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.what);
        MenuItems items = actions({"Undo"});
        items.push_back(MenuItem::actionItem(p.label, [] {}));
        // The rectangle is copied because the menu is a temporary that is gone after this
        // statement.
        const Rect rect = placedMenu(std::move(items), p.anchor).levels()[0].rect;
        EXPECT_FLOAT_EQ(rect.x, p.expected.x);
        EXPECT_FLOAT_EQ(rect.y, p.expected.y);
    }
}

TEST(PopupMenu, ASubmenuOpensBesideItsRowOrLeftOfItsParent) {
    const TwoLevels fits({100, 50});
    // The submenu overlaps its parent by 2: 100 + 150 - 2 = 248. Its top is 5 above the parent row
    // at 81, so that its own first row, below the padding, lines up with that row.
    expectRect(fits.sub().rect, {248, 81 - 5, 150, 62});

    // Parent at 360..510: the submenu would end at 658, so it ends at 362.
    const TwoLevels leftward({360, 50});
    expectRect(leftward.sub().rect, {212, 76, 150, 62});
}

TEST(PopupMenu, TrackingHighlightsRowsAndOpensAndClosesSubmenus) {
    TwoLevels two({100, 50});
    ASSERT_EQ(two.menu.levels().size(), 2u);
    EXPECT_EQ(two.menu.levels()[0].hovered, 1);

    two.menu.track(centre(two.sub().rows[1]));
    EXPECT_EQ(two.sub().hovered, 1);
    // The parent keeps its highlight so that the open submenu still shows which row it belongs to.
    two.menu.track({500, 500}); // off every level: only the deepest forgets its row
    EXPECT_EQ(two.sub().hovered, -1);
    EXPECT_EQ(two.menu.levels()[0].hovered, 1);

    // Back on the submenu's row: still open, placed and clickable at once.
    const Point show = centre(two.sub().rows[0]);
    // Puts the highlight back into the submenu first, so the next move has something to reset.
    two.menu.track(show);
    two.menu.track(centre(two.menu.levels()[0].rows[1]));
    ASSERT_EQ(two.menu.levels().size(), 2u);
    EXPECT_EQ(two.sub().hovered, -1);
    EXPECT_TRUE(two.sub().placed);
    // The point was computed before the pointer went back to the parent. That it still hits a row
    // shows the submenu was not closed and reopened without a position.
    EXPECT_TRUE(static_cast<bool>(two.menu.click(show).action)); // a row, not outside

    // A row without a submenu closes the deeper level, so sub() must not be called from here on.
    two.menu.track(centre(two.menu.levels()[0].rows[0]));
    EXPECT_EQ(two.menu.levels().size(), 1u);
    EXPECT_EQ(two.menu.levels()[0].hovered, 0);
    two.menu.track({105, 52}); // the padding above the rows
    EXPECT_EQ(two.menu.levels()[0].hovered, -1);
}

// Rows that cannot open still take the highlight; only the number of levels stays at one.
TEST(PopupMenu, OnlyEnabledSubmenusWithChildrenOpen) {
    MenuItems items;
    items.push_back(MenuItem::submenu("Off", actions({"Show"}), false));
    items.push_back(MenuItem::submenu("Empty", {}));
    PopupMenu menu = placedMenu(std::move(items), {100, 50});
    for (int row = 0; row < 2; ++row) {
        menu.track(centre(menu.levels()[0].rows[static_cast<std::size_t>(row)]));
        EXPECT_EQ(menu.levels().size(), 1u);
        EXPECT_EQ(menu.levels()[0].hovered, row);
    }
}

// Clicking returns two separate answers: whether the menu should close, and an action to run if
// there is one. The menu runs nothing itself, so the test calls the action and counts the runs.
// The menu is const, so a click cannot change it for the next case.
TEST(PopupMenu, OnlyEnabledActionAndCheckRowsAreChosen) {
    int runs = 0;
    MenuItems items;
    items.push_back(MenuItem::actionItem("Reset", [&] { ++runs; }));
    items.push_back(MenuItem::actionItem(
        "Off", [&] { ++runs; }, false));
    items.push_back(MenuItem::separator());
    items.push_back(MenuItem::section("Host"));
    items.push_back(MenuItem::submenu("More", actions({"Deep"})));
    items.push_back(MenuItem::checkItem("Bypass", false, [&] { ++runs; }));
    const PopupMenu menu = placedMenu(std::move(items), {100, 50});
    // Works the point out from the placed rows, so the table does not depend on row heights.
    const auto row = [&](std::size_t i) { return centre(menu.levels()[0].rows[i]); };

    struct Click {
        const char* what;
        Point pos;
        bool closes;
        int runs;
    };
    const Click clicks[] = {
        {"outside every level", {50, 50}, true, 0},
        {"on the level between rows", {110, 52}, false, 0},
        {"an action", row(0), true, 1},
        {"a disabled action", row(1), false, 0},
        {"a separator", row(2), false, 0},
        {"a section title", row(3), false, 0},
        {"a submenu", row(4), false, 0},
        {"a check item", row(5), true, 1},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        // The callbacks share this counter, so it starts from zero for each case.
        runs = 0;
        const PopupMenu::Click click = menu.click(c.pos);
        EXPECT_EQ(click.closes, c.closes);
        if (click.action)
            click.action();
        EXPECT_EQ(runs, c.runs);
    }
}

// The current theme is global: put the previous one back.
class ThemeScope {
public:
    // Keeps a reference and not a copy, so the earlier theme object has to outlive the scope.
    explicit ThemeScope(const kit::ui::Theme& theme) : previous_(kit::ui::currentTheme()) {
        kit::ui::setCurrentTheme(theme);
    }
    ~ThemeScope() { kit::ui::setCurrentTheme(previous_); }
    // A copy would put the previous theme back a second time, at a moment nobody expects.
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

private:
    const kit::ui::Theme& previous_;
};

TEST(PopupMenu, DrawsHighlightDisabledCheckAndChevronInTheirColours) {
    const ThemeScope duck(kit::ui::findTheme("duck"));
    kittest::RecordingCanvas canvas;
    MenuItems items = actions({"Reset"});
    items.push_back(MenuItem::actionItem(
        "Off", [] {}, false));
    items.push_back(MenuItem::checkItem("Bypass", true, [] {}));
    items.push_back(MenuItem::submenu("More", actions({"Deep"})));
    PopupMenu menu(std::move(items), {100, 50});
    // Tracking needs row positions, so a first drawing comes before it. Its calls are then
    // cleared, which leaves only the highlighted picture to check.
    menu.draw(canvas.vg(), viewSize); // places the level
    menu.track(centre(menu.levels()[0].rows[0]));
    canvas.clear();
    menu.draw(canvas.vg(), viewSize);

    const PopupMenu::Level& level = menu.levels()[0];
    const Rect reset = level.rows[0];
    const auto fills = canvas.fills();
    const auto strokes = canvas.strokes();
    ASSERT_GE(fills.size(), 3u);
    ASSERT_EQ(strokes.size(), 2u); // the outline and the chevron
    // Fills are checked in drawing order: the level's background, the highlight over the whole
    // row, then a bar 2 wide at the row's left edge. Painted in another order, the background
    // would hide the highlight.
    EXPECT_EQ(fills[0].rgb(), 0x050505u);
    expectRect(fills[0].bounds, level.rect);
    EXPECT_EQ(strokes[0].rgb(), 0x2F2B28u);
    EXPECT_EQ(fills[1].rgb(), 0x341833u);
    expectRect(fills[1].bounds, reset);
    EXPECT_EQ(fills[2].rgb(), 0xE67DE3u);
    expectRect(fills[2].bounds, {reset.x, reset.y, 2, reset.h});

    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].rgb(), 0xE67DE3u);
    // The tolerance allows for glyph quads being slightly larger than the visible letters.
    EXPECT_NEAR(texts[0].bounds.x, level.rect.x + 32, 2); // after the check column
    EXPECT_EQ(texts[1].rgb(), 0x7A736Bu);
    EXPECT_EQ(texts[2].rgb(), 0xECE7E1u);

    const float checkMiddle = centre(level.rows[2]).y;
    // The dot is 8 across, so adding 4 to its left and top gives its centre, expected 20 from the
    // level's left edge and halfway down the check row. It is searched for by place and colour,
    // which leaves its position in the drawing order open.
    const bool litDot = std::ranges::any_of(fills, [&](const kittest::DrawCall& f) {
        return f.rgb() == 0xE67DE3u && std::abs(f.bounds.x + 4 - (level.rect.x + 20)) < 0.5f &&
               std::abs(f.bounds.y + 4 - checkMiddle) < 0.5f;
    });
    EXPECT_TRUE(litDot);
    const kittest::DrawCall& chevron = strokes.back();
    EXPECT_EQ(chevron.rgb(), 0x9B948Bu);
    EXPECT_FLOAT_EQ(chevron.strokeWidth, 1.5f);
    // The stroke's bounds reach beyond the chevron's points by about half the line width, hence
    // the tolerance.
    EXPECT_NEAR(chevron.bounds.x + chevron.bounds.w, level.rows[3].right() - 10, 1.5f);

    // A submenu opened by tracking is placed and drawn with the next frame.
    menu.track(centre(level.rows[3]));
    canvas.clear();
    menu.draw(canvas.vg(), viewSize);
    ASSERT_EQ(menu.levels().size(), 2u);
    EXPECT_TRUE(menu.levels()[1].placed);
    // One background per level, so the count shows that both were drawn.
    EXPECT_EQ(std::ranges::count_if(canvas.fills(), [](const auto& f) { return f.rgb() == 0x050505u; }), 2);
}

} // namespace
