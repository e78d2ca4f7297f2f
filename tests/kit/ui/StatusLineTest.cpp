// The status line: when it asks for frames and how it draws its state.
#include "kit/ui/StatusLine.h"

#include "kit/ui/Draw.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::Rect;
using kit::ui::StatusLine;
using kittest::DrawCall;

// The expected positions below follow from these numbers: the dot's centre at 16 + 12 = 28 across
// and 600 + 24 / 2 = 612 down, the text starting at 16 + 24 = 40.
constexpr Rect lineArea{16, 600, 240, 24};

class StatusLineTest : public ::testing::Test {
protected:
    // The current theme outlives a test, so the one that switches to "duck" would otherwise pass
    // its colours on to the tests after it.
    void TearDown() override { kit::ui::setCurrentTheme(kit::ui::findTheme("example")); }

    // The line as the View draws it: animate, then draw.
    std::vector<DrawCall> drawn() {
        // Without this the returned calls would include those of earlier draws, and the counts of
        // fills and texts would be wrong.
        canvas.clear();
        line.animate(1.0 / 60);
        line.draw(canvas.vg());
        return canvas.calls();
    }

    StatusLine::State state;
    // The line pulls its state through this callback, so a test changes what it shows by assigning
    // to state. As state is declared first, it exists before the line can ask for it.
    StatusLine line{lineArea, [this] { return state; }};
    kittest::RecordingCanvas canvas;
};

TEST_F(StatusLineTest, AsksForFramesOnlyWhileTheStateDiffersFromTheOneDrawn) {
    struct Step {
        const char* what;
        StatusLine::State next;
    };
    // The steps build on each other: each differs in one respect from the step before, which is
    // the state drawn last. Reordering them changes what they prove.
    const Step steps[] = {
        {"new text", {false, "1 ducking on A"}},
        {"only the letter case changes", {false, "1 DUCKING ON A"}},
        {"the dot lights", {true, "1 DUCKING ON A"}},
        {"the text empties", {true, ""}},
    };
    EXPECT_FALSE(line.isAnimating()) << "the first state equals the empty one";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        state = step.next;
        EXPECT_TRUE(line.isAnimating());
        drawn();
        EXPECT_FALSE(line.isAnimating());
    }
    EXPECT_FALSE(line.isInteractive());
    EXPECT_FALSE(line.help());
}

TEST_F(StatusLineTest, DotShowsTheLitStateInItsOwnGreens) {
    struct Case {
        bool lit;
        std::uint32_t dot;
        std::size_t fills; // box, then the glow of a lit dot, then the dot
    };
    for (const Case c : {Case{true, 0x97D100, 3}, Case{false, 0x2E3E14, 2}}) {
        SCOPED_TRACE(c.lit ? "lit" : "unlit");
        state = {c.lit, "ducking"};
        drawn();
        const auto fills = canvas.fills();
        // Stops here on a wrong count, since front() and back() below need a fill to look at.
        ASSERT_EQ(fills.size(), c.fills);
        EXPECT_EQ(fills.front().rgb(), 0x050505u);
        EXPECT_FLOAT_EQ(fills.front().bounds.x, lineArea.x);
        EXPECT_FLOAT_EQ(fills.front().bounds.w, lineArea.w);
        EXPECT_FLOAT_EQ(fills.front().bounds.h, lineArea.h);
        const DrawCall& dot = fills.back();
        EXPECT_TRUE(dot.isSolid());
        EXPECT_EQ(dot.rgb(), c.dot);
        EXPECT_NEAR(dot.bounds.x + dot.bounds.w / 2, lineArea.x + 12, 0.01);
        EXPECT_NEAR(dot.bounds.y + dot.bounds.h / 2, lineArea.y + lineArea.h / 2, 0.01);
        EXPECT_NEAR(dot.bounds.w, 8, 0.01);
    }
}

// Glyph quads show the letter case: lower case "ducking" has a descender and
// upper case has none.
TEST_F(StatusLineTest, DrawsTheTextInUpperCaseClippedToTheLine) {
    kit::ui::setCurrentTheme(kit::ui::findTheme("duck"));
    state = {true, "1 ducking on A"};
    drawn();
    ASSERT_EQ(canvas.texts().size(), 1u);
    // A copy, because reference clears the canvas before the bounds are compared.
    const DrawCall text = canvas.texts()[0];
    EXPECT_EQ(text.rgb(), 0xE67DE3u);
    ASSERT_TRUE(text.scissor);
    EXPECT_FLOAT_EQ(text.scissor->x, lineArea.x);
    EXPECT_FLOAT_EQ(text.scissor->y, lineArea.y);
    EXPECT_FLOAT_EQ(text.scissor->w, lineArea.w);
    EXPECT_FLOAT_EQ(text.scissor->h, lineArea.h);

    // Draws a string directly at the place, font and size expected of the line, and returns its
    // bounds. Black will do, as colour is not compared.
    const auto reference = [this](const char* shown) {
        canvas.clear();
        kit::ui::drawText(canvas.vg(), lineArea.x + 24, lineArea.y + lineArea.h / 2, shown, kit::ui::font::mono, 12,
                          kit::ui::rgb(0), NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE, 1);
        return canvas.texts().at(0).bounds;
    };
    const Rect upper = reference("1 DUCKING ON A");
    const Rect lower = reference("1 ducking on A");
    EXPECT_FLOAT_EQ(text.bounds.x, upper.x);
    EXPECT_FLOAT_EQ(text.bounds.y, upper.y);
    EXPECT_FLOAT_EQ(text.bounds.w, upper.w);
    EXPECT_FLOAT_EQ(text.bounds.h, upper.h);
    // Shows that the height tells the two cases apart; if both had the same height, matching the
    // upper case bounds would prove less.
    EXPECT_NE(text.bounds.h, lower.h);
}

} // namespace
