// The help overlay as the View draws it: dimming, outlines, and where the box
// goes and what it shows.
#include "kit/ui/Draw.h"
#include "kit/ui/View.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::ui::Help;
using kittest::DrawCall;
using kittest::DrawKind;

// Draws nothing of its own, so that every recorded call is the overlay's.
class Panel : public kit::ui::Widget {
public:
    // Passing nullopt makes a widget that has no help, which the overlay treats differently from
    // one whose help is merely not pointed at.
    Panel(Rect area, std::optional<Help> help) : Widget(area), help_(std::move(help)) {}
    void draw(NVGcontext*) override {}
    std::optional<Help> help() const override { return help_; }

private:
    std::optional<Help> help_;
};

constexpr Point viewSize{528, 640};
const Help depthHelp{"Depth", "How far the track is turned down on each hit."};
const std::string description = "Turns a track down each time the kick hits, so that it pumps around the kick. "
                                "Send on a letter from the kick track and listen to it on the others.";
const std::string hint = "Point at a control to see what it does.";

// Measures wrapped text with the font, size and line height expected of the overlay, so that box
// heights can be worked out without fixed numbers for the line count. The save and restore keep
// these settings from leaking into later drawing.
float bodyHeight(NVGcontext* vg, const std::string& text) {
    nvgSave(vg);
    nvgFontFace(vg, kit::ui::font::text);
    nvgFontSize(vg, 13);
    nvgTextLineHeight(vg, 1.4f);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    float box[4] = {};
    // The wrap width of 246 is the box's 270 less a margin of 12 on each side. The result holds
    // left, top, right and bottom, so the height is the fourth less the second.
    nvgTextBoxBounds(vg, 0, 0, 246, text.c_str(), nullptr, box);
    nvgRestore(vg);
    return box[3] - box[1];
}

class HelpOverlayTest : public ::testing::Test {
protected:
    HelpOverlayTest() {
        // The order is name, description, version, credit, which differs from the drawing order:
        // there the version and credit come before the description.
        view.helpTexts = {"Pumo", description, "1.0.0", "Melvo by Mr. qop"};
        view.setHelpShown(true);
        kit::ui::setCurrentTheme(kit::ui::findTheme("duck"));
    }
    // The current theme is process-wide, so a theme left set here would carry over into later
    // tests.
    void TearDown() override { kit::ui::setCurrentTheme(kit::ui::findTheme("example")); }

    Panel& add(Rect area, std::optional<Help> help = depthHelp) { return view.add<Panel>(area, std::move(help)); }

    // Points at pos, draws a frame and answers what came after the background.
    std::vector<DrawCall> drawnPointingAt(Point pos) {
        // The move decides the help target, so it has to come before the draw that places the box.
        view.pointerMove(pos, false);
        canvas.clear();
        view.draw(canvas.vg(), 1.0 / 60);
        std::vector<DrawCall> calls = canvas.calls();
        // The background is painted first. With it removed, the first call left is the dimming.
        calls.erase(calls.begin());
        return calls;
    }
    static Rect box(const std::vector<DrawCall>& calls) {
        // The box is known only by its look. The dimming has the same colour but is translucent
        // and 528 wide, so the alpha and the width tell them apart.
        const auto found = std::ranges::find_if(calls, [](const DrawCall& call) {
            return call.kind == DrawKind::Fill && call.rgb() == 0x050505u && call.alpha() == 1 && call.bounds.w == 270;
        });
        EXPECT_NE(found, calls.end()) << "no help box";
        // EXPECT_NE records the failure but does not stop, so the end iterator must not be
        // dereferenced here.
        return found == calls.end() ? Rect{} : found->bounds;
    }
    static std::vector<DrawCall> only(const std::vector<DrawCall>& calls, DrawKind kind) {
        std::vector<DrawCall> matching;
        // Keeps the drawing order, which the tests rely on when they index the result.
        std::ranges::copy_if(calls, std::back_inserter(matching), [kind](const DrawCall& c) { return c.kind == kind; });
        return matching;
    }

    kit::ui::View view{viewSize};
    kittest::RecordingCanvas canvas;
};

TEST_F(HelpOverlayTest, DimsBelowTheHeaderAndOutlinesOnlyWidgetsWithHelp) {
    const Rect knob{40, 100, 80, 91};
    const Rect other{200, 100, 80, 91};
    const Rect plain{360, 100, 80, 91};
    add(knob);
    add(other);
    add(plain, std::nullopt);
    // This point lies in the knob, which makes it the target; the other widget has help but is not
    // pointed at.
    const auto calls = drawnPointingAt({60, 120});

    ASSERT_FALSE(calls.empty());
    const DrawCall& dim = calls.front();
    EXPECT_EQ(dim.rgb(), 0x050505u);
    EXPECT_FLOAT_EQ(dim.alpha(), 0.62f);
    EXPECT_FLOAT_EQ(dim.bounds.y, 48);
    EXPECT_FLOAT_EQ(dim.bounds.w, 528);
    // The dimming runs from 48 down to the bottom, 640 - 48 = 592, and so leaves the header
    // bright.
    EXPECT_FLOAT_EQ(dim.bounds.h, 592);

    // Grown by 3 + m / 2 and stroked m wide: the stroke reaches 3 + m out.
    struct Outline {
        Rect around;
        float width;
        std::uint32_t colour;
        float alpha;
    };
    // The target gets the wider, opaque outline and the other one a thin, translucent one. The
    // widget without help has no entry, because it gets no outline.
    const Outline outlines[] = {{knob, 2, 0xF78DF4, 1}, {other, 1, 0xE67DE3, 0.55f}};
    const auto strokes = only(calls, DrawKind::Stroke);
    // The outlines come in the order the widgets were added, with the box's edge after them, so
    // the loop below reads only the first two.
    ASSERT_EQ(strokes.size(), 3u) << "two outlines and the box's edge";
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Outline& o = outlines[i];
        // For the knob this is 5, so its stroke starts at x 35 and is 80 + 10 = 90 wide.
        const float reach = 3 + o.width;
        EXPECT_FLOAT_EQ(strokes[i].strokeWidth, o.width);
        EXPECT_EQ(strokes[i].rgb(), o.colour);
        EXPECT_FLOAT_EQ(strokes[i].alpha(), o.alpha);
        EXPECT_NEAR(strokes[i].bounds.x, o.around.x - reach, 0.01);
        EXPECT_NEAR(strokes[i].bounds.y, o.around.y - reach, 0.01);
        EXPECT_NEAR(strokes[i].bounds.w, o.around.w + 2 * reach, 0.01);
        EXPECT_NEAR(strokes[i].bounds.h, o.around.h + 2 * reach, 0.01);
    }
}

TEST_F(HelpOverlayTest, BoxFollowsTheTargetAndStaysInsideTheView) {
    // The 43 is made up of 31 from the box's top to the text and 12 below the text.
    const float v = bodyHeight(canvas.vg(), depthHelp.text) + 43;
    struct Case {
        const char* what;
        Rect target;
        Point expected; // of the box
    };
    // The box is centred on the target and 10 away from it: 240 - 135 = 105 and 191 + 10 = 201. At
    // the sides it keeps 8 from the view's edge, so the furthest right is 528 - 270 - 8 = 250. The
    // tall widget leaves no room above or below, so the box stops 8 under the header, at 56.
    const Case cases[] = {
        {"below the target", {200, 100, 80, 91}, {105, 201}},
        {"above a knob at the bottom edge", {200, 549, 80, 91}, {105, 549 - 10 - v}},
        {"near the left edge", {0, 100, 60, 91}, {8, 201}},
        {"near the right edge", {480, 100, 48, 91}, {250, 201}},
        {"above a tall widget but off the header", {0, 60, 528, 580}, {129, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Help is turned on only in the constructor, yet each case finds a box, so the reset has
        // to leave the overlay shown.
        view.resetView(viewSize);
        add(c.target);
        const Rect placed = box(drawnPointingAt({c.target.x + 1, c.target.y + 1}));
        EXPECT_NEAR(placed.x, c.expected.x, 0.01);
        EXPECT_NEAR(placed.y, c.expected.y, 0.01);
        EXPECT_NEAR(placed.h, v, 0.01);
    }
}

TEST_F(HelpOverlayTest, WithoutATargetShowsThePluginCentredNearTheTop) {
    add({40, 100, 80, 91});
    // The only widget ends at x 120 and y 191, so this point is over none.
    const auto calls = drawnPointingAt({300, 400});
    const float b = bodyHeight(canvas.vg(), description);
    // The 10 is the gap between the description and the hint. Both texts are measured, since
    // either could wrap.
    const float e = bodyHeight(canvas.vg(), hint) + 10;
    const Rect placed = box(calls);
    // Centred means (528 - 270) / 2 = 129. The top is 16 below the header.
    EXPECT_FLOAT_EQ(placed.x, 129);
    EXPECT_FLOAT_EQ(placed.y, 64);
    EXPECT_NEAR(placed.h, b + 43 + e, 0.01);

    // Title row: name, version after it, credit at the right; then the
    // description and the hint below it.
    const auto texts = only(calls, DrawKind::Text);
    // Three texts in the title row, at least one line of description and the hint make five; fewer
    // would break the indexing below.
    ASSERT_GE(texts.size(), 5u);
    const DrawCall& name = texts[0];
    const DrawCall& version = texts[1];
    const DrawCall& credit = texts[2];
    EXPECT_EQ(name.glyphCount, 4);
    EXPECT_EQ(name.rgb(), 0xE67DE3u);
    EXPECT_EQ(version.glyphCount, 5);
    EXPECT_EQ(version.rgb(), 0x9B948Bu);
    // The name starts 12 inside the box, and the version follows 8 after the name's measured
    // width.
    EXPECT_NEAR(version.bounds.x, placed.x + 12 + kit::ui::labelWidth(canvas.vg(), "Pumo") + 8, 1.5);
    EXPECT_EQ(credit.glyphCount, 16);
    EXPECT_EQ(credit.rgb(), 0x9B948Bu);
    EXPECT_NEAR(credit.bounds.right(), placed.right() - 12, 1.5);
    for (const DrawCall* text : {&name, &version, &credit})
        EXPECT_NEAR(text->bounds.y, placed.y + 12, 2);

    const DrawCall& firstLine = texts[3];
    const DrawCall& hintLine = texts.back();
    EXPECT_EQ(firstLine.rgb(), 0xECE7E1u);
    EXPECT_NEAR(firstLine.bounds.x, placed.x + 12, 1.5);
    EXPECT_NEAR(firstLine.bounds.y, placed.y + 31, 2);
    EXPECT_GT(texts.size(), 5u) << "the description takes more than one line";
    // Starts after the title row and stops before the last text, because the hint has a colour of
    // its own.
    for (std::size_t i = 3; i + 1 < texts.size(); ++i)
        EXPECT_EQ(texts[i].rgb(), 0xECE7E1u);
    EXPECT_EQ(hintLine.rgb(), 0x9B948Bu);
    // One call holds all the hint's characters, so the hint fits on a single line.
    EXPECT_EQ(hintLine.glyphCount, static_cast<int>(hint.size()));
    EXPECT_NEAR(hintLine.bounds.y, placed.y + 31 + b + 10, 2);
}

TEST_F(HelpOverlayTest, AWidgetWithoutHelpIsNeverTheTarget) {
    add({0, 100, 200, 200});
    // Lies wholly inside the first panel and, being added later, on top of it.
    add({40, 140, 80, 80}, std::nullopt);
    const Rect lone{300, 300, 80, 80};
    add(lone, std::nullopt);

    // Over a widget without help, the one with help below it is the target.
    drawnPointingAt({50, 150});
    // The first panel added is the one with help, though the pointer is also over the panel above
    // it.
    EXPECT_EQ(view.helpTarget(), view.widgets()[0].get());

    const auto calls = drawnPointingAt({310, 310});
    EXPECT_EQ(view.helpTarget(), nullptr);
    // With no help anywhere under the pointer, the box shows the plugin again, at the same height
    // as over empty space.
    EXPECT_FLOAT_EQ(box(calls).y, 64);
    EXPECT_EQ(only(calls, DrawKind::Stroke).size(), 2u) << "one outline and the box's edge";
}

} // namespace
