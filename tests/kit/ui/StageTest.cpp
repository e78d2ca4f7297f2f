// The Stage and its Glow, Trails and Freeze controls: the levels they step
// through, when the trail layer fades, what freezing stops, and how the
// controls draw. The layer itself needs OpenGL and is left to the editor's
// window tests; without a context the Stage draws as if it had none.
#include "kit/ui/Stage.h"
#include "kit/ui/Draw.h"
#include "kit/ui/StageControls.h"
#include "kit/ui/StageSettings.h"
#include "kit/ui/TrailTiming.h"
#include "kit/ui/View.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::ui::StageControls;
using kittest::DrawCall;

// A vector gives the tests exact comparison and a readable message on failure.
std::vector<float> corners(Rect r) {
    return {r.x, r.y, r.w, r.h};
}

// Shared edges count as inside.
bool inside(Rect inner, Rect outer) {
    return outer.x <= inner.x && outer.y <= inner.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

TEST(StageSettings, ALevelIsTheNearestStepTheLowerOnATie) {
    struct Case {
        float value;
        std::size_t glow;
        std::size_t trails;
    };
    // The glow steps are 0, 0.5 and 1, so its ties lie at 0.25 and 0.75 and go to the lower step;
    // 0.2501 and 0.76 are just past them. For trails, with steps 0, 0.2 and 0.7, the values 0.44
    // and 0.46 lie on either side of the middle at 0.45. Values beyond the ends take the end step.
    const Case cases[] = {
        {0.0f, 0, 0},  {0.1f, 0, 0}, // 0.1 lies exactly between Off and Short
        {0.25f, 0, 1}, {0.2501f, 1, 1}, {0.44f, 1, 1}, {0.46f, 1, 2}, {0.5f, 1, 2},
        {0.75f, 1, 2}, {0.76f, 2, 2},   {1.0f, 2, 2},  {-3.0f, 0, 0}, {9.0f, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::ui::levelIndex(c.value, kit::ui::glowLevels), c.glow) << "glow " << c.value;
        EXPECT_EQ(kit::ui::levelIndex(c.value, kit::ui::trailsLevels), c.trails) << "trails " << c.value;
    }
    const kit::ui::StageSettings defaults;
    EXPECT_EQ(defaults.glow, 0.5f);
    EXPECT_EQ(defaults.trails, 0.2f);
    EXPECT_FALSE(defaults.frozen);
}

// A fade of 1 removes everything. With trails at 0 it must come at every frame, without the
// waiting that longer trails have.
TEST(TrailTiming, TrailsOffClearsTheLayerEveryFrame) {
    kit::ui::TrailTiming timing;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(timing.fade(0.0f, 0.016), 1.0f) << frame;
}

// Short fades with a time constant of 0.4 s: one 16 ms frame would darken
// by 3.9 %, too little to show, so the fade waits until its step reaches
// 6 %, after about 24.75 ms.
TEST(TrailTiming, AFadeWaitsUntilItsStepIsLargeEnough) {
    kit::ui::TrailTiming timing;
    // 16 ms and then 24 ms in total are below the threshold, and the next millisecond brings it to
    // 25.
    EXPECT_FALSE(timing.fade(0.2f, 0.016));
    EXPECT_FALSE(timing.fade(0.2f, 0.008));
    const std::optional<float> first = timing.fade(0.2f, 0.001);
    ASSERT_TRUE(first);
    // The fade covers all the time since the last one, not just the 6 % that triggered it: 25 ms
    // give about 6.1 %, and the 32 ms below about 7.7 %.
    EXPECT_NEAR(*first, 1 - std::exp(-0.025 / 0.4), 1e-6);
    EXPECT_FALSE(timing.fade(0.2f, 0.016)) << "time starts again after a fade";
    const std::optional<float> second = timing.fade(0.2f, 0.016);
    ASSERT_TRUE(second);
    EXPECT_NEAR(*second, 1 - std::exp(-0.032 / 0.4), 1e-6);

    kit::ui::TrailTiming longTrails; // 1.4 s: a step of 6 % takes 86.6 ms
    // The time constant is twice the setting, so 0.7 gives 1.4 s. 86 ms fall just short and 87 ms
    // are enough.
    EXPECT_FALSE(longTrails.fade(0.7f, 0.086));
    EXPECT_TRUE(longTrails.fade(0.7f, 0.001));
}

TEST(TrailTiming, KeepsAskingForFramesForEightTimesTheTrailsAfterTheTracesWentQuiet) {
    struct Case {
        float trails;
        double seconds;
    };
    // Eight times the setting: 0.2 gives 1.6 s and 0.7 gives 5.6 s, while 0 asks for no frames at
    // all.
    for (const Case& c : {Case{0.2f, 1.6}, Case{0.7f, 5.6}, Case{0.0f, 0.0}}) {
        kit::ui::TrailTiming timing;
        // One update with active traces starts the period; the quiet updates in the loop then use
        // it up.
        timing.tracesUpdated(true, c.trails, 0.016);
        double quiet = 0;
        // The limit of 10 s ends the loop even if the timing never stops asking for frames.
        while (timing.keepingAlive() && quiet < 10) {
            timing.tracesUpdated(false, c.trails, 0.01);
            quiet += 0.01;
        }
        // Time moves in steps of 10 ms, so the result may be off by one step.
        EXPECT_NEAR(quiet, c.seconds, 0.011) << "trails " << c.trails;
    }
}

// Lives outside the trace because the trace itself is handed over to the Stage. The test reads the
// counts here and sets the two flags that the trace reports back.
struct TraceLog {
    int updates = 0;
    std::vector<std::pair<Rect, float>> live; // rectangle and glow of each drawLive
    bool active = false;
    bool fed = true;
};

// Fills the rectangle it is given, so that the drawing shows where it went.
class FakeTrace final : public kit::ui::Trace {
public:
    // Holds a reference, so the log has to outlive the trace.
    explicit FakeTrace(TraceLog& log) : log_(log) {}

    void update(double) override { ++log_.updates; }
    bool isActive() const override { return log_.active; }
    bool isFed() const override { return log_.fed; }
    void drawLive(NVGcontext* vg, Rect rect, float glow) const override {
        // Notes the rectangle as passed in, before NanoVG's transform. The recorded fill shows it
        // after the transform, and comparing the two reveals how the Stage moved it.
        log_.live.emplace_back(rect, glow);
        nvgBeginPath(vg);
        nvgRect(vg, rect.x, rect.y, rect.w, rect.h);
        // A colour the controls and background are not expected to use, so the trace's fill can be
        // told apart as 0x010203.
        nvgFillColor(vg, nvgRGB(1, 2, 3));
        nvgFill(vg);
    }
    void drawTrail(NVGcontext*, Rect, float) override {}

private:
    TraceLog& log_;
};

class StageTest : public ::testing::Test {
protected:
    // The default member initialisers run before this body, so previousTheme already refers to the
    // old theme when the new one is set.
    StageTest() {
        kit::ui::setCurrentTheme(kit::ui::findTheme("duck"));
        stage.addTrace(std::make_unique<FakeTrace>(log));
    }
    ~StageTest() override { kit::ui::setCurrentTheme(previousTheme); }

    // Goes through the view, so the tests cover finding the control under the pointer as well as
    // its reaction.
    void click(Point pos) {
        view.pointerDown(pos, false, false);
        view.pointerUp();
    }
    void hoverOver(StageControls::Button button) {
        const Rect r = controls.buttonRect(button);
        view.pointerMove({r.x + r.w / 2, r.y + r.h / 2}, false);
    }
    Point centreOf(StageControls::Button button) const {
        const Rect r = controls.buttonRect(button);
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // Clears first, so the canvas then holds the controls' latest drawing and nothing else.
    void drawControls() {
        canvas.clear();
        controls.draw(canvas.vg());
    }
    // The fills of the last drawing that cover exactly this rectangle.
    std::vector<DrawCall> fillsOver(Rect r) const {
        // Compares with exact equality. That works because shape anti-aliasing is off and the
        // bounds come straight from the path's points.
        std::vector<DrawCall> found;
        for (const DrawCall& fill : canvas.fills())
            if (corners(fill.bounds) == corners(r))
                found.push_back(fill);
        return found;
    }

    const kit::ui::Theme& previousTheme = kit::ui::currentTheme();
    // Stage and controls both work on this one object, so a value set by a test shows at once in
    // tooltips and drawing. It and the log stand before the view so that they are destroyed after
    // it.
    kit::ui::StageSettings settings;
    TraceLog log;
    kit::ui::View view{{528, 640}};
    kit::ui::Stage& stage = view.add<kit::ui::Stage>(view, Rect{16, 100, 496, 200}, settings);
    // Placed from the Stage's bounds, so the Stage has to be added first.
    StageControls& controls = view.add<StageControls>(stage.bounds, settings);
    kittest::RecordingCanvas canvas;
};

TEST_F(StageTest, ControlsSitInTheStagesTopRightCorner) {
    // The right edge is 6 inside the Stage's: 16 + 496 - 6 = 506, and the top is 100 + 6. Three
    // squares of 22 with gaps of 2 make 70, so the squares start at 436, 460 and 484.
    EXPECT_EQ(corners(controls.bounds), (std::vector<float>{436, 106, 70, 22}));
    EXPECT_EQ(corners(controls.buttonRect(StageControls::Button::Glow)), (std::vector<float>{436, 106, 22, 22}));
    EXPECT_EQ(corners(controls.buttonRect(StageControls::Button::Trails)), (std::vector<float>{460, 106, 22, 22}));
    EXPECT_EQ(corners(controls.buttonRect(StageControls::Button::Freeze)), (std::vector<float>{484, 106, 22, 22}));
}

TEST_F(StageTest, EachPressGoesOneStepOnAndOffAgainAfterTheLast) {
    std::vector<float> glows;
    std::vector<float> trails;
    // Three presses go once round the steps, so both settings are back at their defaults for the
    // checks below.
    for (int press = 0; press < 3; ++press) {
        click(centreOf(StageControls::Button::Glow));
        glows.push_back(settings.glow);
        click(centreOf(StageControls::Button::Trails));
        trails.push_back(settings.trails);
    }
    EXPECT_EQ(glows, (std::vector<float>{1.0f, 0.0f, 0.5f})); // from Soft: Bright, Off, Soft
    EXPECT_EQ(trails, (std::vector<float>{0.7f, 0.0f, 0.2f}));

    click(centreOf(StageControls::Button::Freeze));
    EXPECT_TRUE(settings.frozen);
    // Glow ends at 458 and Trails starts at 460, so 459 hits neither; 483 is the same between
    // Trails and Freeze.
    click({459, 117}); // the gaps between the buttons
    click({483, 117});
    EXPECT_EQ(settings.glow, 0.5f);
    EXPECT_EQ(settings.trails, 0.2f);
    click(centreOf(StageControls::Button::Freeze));
    EXPECT_FALSE(settings.frozen);
}

TEST_F(StageTest, AGlowBetweenOffAndSoftCountsAsOff) {
    // Exactly halfway between Off and Soft, where the lower step counts. The stored value stays
    // 0.25 until a press, which then moves on from Off to Soft.
    settings.glow = 0.25f;
    hoverOver(StageControls::Button::Glow);
    EXPECT_EQ(controls.tooltip(), "Glow Off");
    drawControls();
    const auto strokes = canvas.strokes();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.back().rgb(), 0x9B948Bu) << "the ring is unlit";
    // Rays would be a later stroke with a width of 1.25, so a last stroke of 1.5 shows there are
    // none.
    EXPECT_FLOAT_EQ(strokes.back().strokeWidth, 1.5f) << "and has no rays";

    click(centreOf(StageControls::Button::Glow));
    EXPECT_EQ(settings.glow, 0.5f);
    EXPECT_EQ(controls.tooltip(), "Glow Soft");
}

TEST_F(StageTest, BrightGlowHasEightRaysInTheThemeColour) {
    settings.glow = 1.0f;
    drawControls();
    // Taken as a copy, since strokes() returns a temporary vector. All the rays are sub-paths of
    // one stroke.
    const DrawCall rays = canvas.strokes().back();
    EXPECT_EQ(rays.pathCount, 8);
    EXPECT_EQ(rays.strokeWidth, 1.25f);
    EXPECT_EQ(rays.rgb(), 0xE67DE3u);
    EXPECT_EQ(rays.alpha(), 1.0f);
}

TEST_F(StageTest, FreezeHoldsTheTracesAndLightsItsBars) {
    // The 8 by 10 box around both bars, centred on the Freeze square at (495, 117). The bars are
    // one fill, so their common bounds are what the canvas records.
    const Rect bars{484 + 11 - 4, 106 + 11 - 5, 8, 10};
    drawControls();
    ASSERT_EQ(fillsOver(bars).size(), 1u);
    EXPECT_EQ(fillsOver(bars)[0].rgb(), 0x9B948Bu);
    EXPECT_FLOAT_EQ(fillsOver(bars)[0].alpha(), 0.55f);

    log.active = true;
    // The active trace animates while not frozen, which makes the opposite result after the press
    // meaningful.
    EXPECT_TRUE(stage.isAnimating());
    click(centreOf(StageControls::Button::Freeze));
    hoverOver(StageControls::Button::Freeze);
    EXPECT_EQ(controls.tooltip(), "Frozen");
    drawControls();
    ASSERT_EQ(fillsOver(bars).size(), 1u);
    EXPECT_EQ(fillsOver(bars)[0].rgb(), 0xE67DE3u);
    EXPECT_EQ(fillsOver(bars)[0].alpha(), 1.0f);

    stage.prepare(canvas.vg(), 1.0, 0.016);
    EXPECT_EQ(log.updates, 0);
    EXPECT_FALSE(stage.isAnimating()) << "frozen, even with an active trace";
    stage.draw(canvas.vg());
    // Only the Stage's own draw reaches the trace, so the earlier drawings of the controls add
    // nothing to this count.
    EXPECT_EQ(log.live.size(), 1u) << "the live traces still show their last picture";

    // Changed without the pointer moving: the tooltip is worked out from the current setting, not
    // stored when hovering began.
    settings.frozen = false;
    EXPECT_EQ(controls.tooltip(), "Freeze");
}

TEST_F(StageTest, TheTooltipGrowsLeftwardsFromTheControls) {
    struct Case {
        float glow;
        const char* text;
    };
    float previousWidth = 0;
    for (const Case& c : {Case{0.0f, "Glow Off"}, Case{0.5f, "Glow Soft"}, Case{1.0f, "Glow Bright"}}) {
        settings.glow = c.glow;
        hoverOver(StageControls::Button::Glow);
        ASSERT_EQ(controls.tooltip(), c.text);
        drawControls();
        // Measured with the canvas's own fonts, plus 8 of padding on each side.
        const float width = kit::ui::labelWidth(canvas.vg(), c.text) + 16;
        // The right edge stays at 430, 6 left of the controls, so a longer text can only move the
        // left edge.
        const Rect box{436 - 6 - width, 106, width, 22};
        ASSERT_EQ(fillsOver(box).size(), 1u) << c.text;
        EXPECT_EQ(fillsOver(box)[0].rgb(), 0x050505u);
        // What is drawn outside the controls' own bounds has to lie within paintBounds, and the
        // tooltip does lie outside them.
        EXPECT_TRUE(inside(box, controls.paintBounds())) << c.text;
        EXPECT_GT(width, previousWidth);
        previousWidth = width;
        const DrawCall text = canvas.texts().back();
        EXPECT_EQ(text.rgb(), 0xECE7E1u);
        // The blank counts as a glyph too, so "Glow Off" gives 8.
        EXPECT_EQ(text.glyphCount, static_cast<int>(std::string(c.text).size()));
        // Glyph quads carry a pixel of padding.
        EXPECT_NEAR(text.bounds.right(), box.right() - 8, 1.5f);
        EXPECT_NEAR(text.bounds.x, box.x + 8, 2.5f);
    }
    view.pointerMove({459, 117}, false); // between two buttons
    EXPECT_FALSE(controls.tooltip());
    drawControls();
    EXPECT_TRUE(canvas.texts().empty());
}

TEST_F(StageTest, OnlyTheSquareUnderThePointerLightsUp) {
    hoverOver(StageControls::Button::Trails);
    drawControls();
    // Using at(0) makes a missing square throw rather than read an empty vector.
    const auto frame = [this](StageControls::Button b) { return fillsOver(controls.buttonRect(b)).at(0).rgb(); };
    EXPECT_EQ(frame(StageControls::Button::Glow), 0x050505u);
    EXPECT_EQ(frame(StageControls::Button::Trails), 0x34302Cu);
    EXPECT_EQ(frame(StageControls::Button::Freeze), 0x050505u);
    // The backdrop would reach 2 beyond the squares on the left and below, and up to the Stage's
    // top and right edges: 434 + 78 = 512 = 16 + 496.
    EXPECT_TRUE(fillsOver({434, 100, 78, 30}).empty()) << "no backdrop unless asked for";

    controls.backdrop = true;
    // Takes the highlight away, so the Trails square is expected in its plain colour again below.
    view.pointerOut();
    drawControls();
    ASSERT_EQ(fillsOver({434, 100, 78, 30}).size(), 1u);
    EXPECT_EQ(fillsOver({434, 100, 78, 30})[0].rgb(), 0x050505u);
    EXPECT_TRUE(inside({434, 100, 78, 30}, controls.paintBounds()));
    EXPECT_EQ(frame(StageControls::Button::Trails), 0x050505u);
}

// Without an OpenGL context there is no trail layer: prepare does nothing,
// and draw shows the background and the live traces.
TEST_F(StageTest, WithoutALayerDrawsTheBackgroundAndLiveTracesAdditively) {
    stage.prepare(nullptr, 1.0, 0.016);
    EXPECT_EQ(log.updates, 0);

    settings.glow = 1.0f;
    stage.draw(canvas.vg());
    const auto fills = canvas.fills();
    ASSERT_EQ(fills.size(), 2u) << "background and the trace";
    EXPECT_EQ(corners(fills[0].bounds), corners(stage.bounds));
    EXPECT_EQ(fills[0].rgb(), 0x050505u);
    ASSERT_EQ(log.live.size(), 1u);
    // The trace is given a rectangle starting at zero and need not know where the Stage lies; the
    // Stage moves the drawing by a transform, as the fill's bounds below show.
    EXPECT_EQ(corners(log.live[0].first), (std::vector<float>{0, 0, 496, 200}));
    EXPECT_EQ(log.live[0].second, 1.0f);

    const DrawCall trace = fills[1];
    EXPECT_EQ(corners(trace.bounds), corners(stage.bounds)) << "moved to the Stage's corner";
    // An empty scissor would mean the trace could draw outside the Stage, and it is dereferenced
    // on the next line.
    ASSERT_TRUE(trace.scissor);
    EXPECT_EQ(corners(*trace.scissor), corners(stage.bounds));
    // Factors of one for source and destination add the colours, so overlapping light gets
    // brighter instead of covering what is below.
    for (const int factor :
         {trace.composite.srcRGB, trace.composite.dstRGB, trace.composite.srcAlpha, trace.composite.dstAlpha})
        EXPECT_EQ(factor, NVG_ONE);
}

// The controls lie over the live display, so they are drawn anew with it at every frame; the
// Stage's dark box holds still below.
TEST_F(StageTest, InLayersTheBackingHoldsStillAndTheTracesAndControlsMove) {
    EXPECT_TRUE(stage.isLive());
    view.animateLayers(1.0 / 60);
    // The still pass paints the Stage's box, but neither traces nor controls.
    view.drawStill(canvas.vg());
    ASSERT_EQ(fillsOver(stage.bounds).size(), 1u);
    EXPECT_EQ(fillsOver(stage.bounds)[0].rgb(), 0x050505u);
    EXPECT_TRUE(log.live.empty());
    EXPECT_TRUE(fillsOver(controls.buttonRect(StageControls::Button::Glow)).empty());

    // Drops the box recorded by the still pass. The single fill found afterwards therefore belongs
    // to the moving pass, and its colour shows that the background is not painted again.
    canvas.clear();
    view.drawMoving(canvas.vg());
    EXPECT_EQ(log.live.size(), 1u);
    ASSERT_EQ(fillsOver(stage.bounds).size(), 1u);
    EXPECT_EQ(fillsOver(stage.bounds)[0].rgb(), 0x010203u) << "the trace alone";
    EXPECT_EQ(fillsOver(controls.buttonRect(StageControls::Button::Glow)).size(), 1u);
}

TEST_F(StageTest, ExplainsItselfAndLetsClicksThrough) {
    EXPECT_FALSE(stage.isInteractive());
    EXPECT_TRUE(controls.isInteractive());
    const auto stageHelp = stage.help();
    ASSERT_TRUE(stageHelp);
    EXPECT_EQ(stageHelp->title, "Stage");
    EXPECT_EQ(stageHelp->text, "Shows what the plugin does to the sound as it happens.");
    const auto controlsHelp = controls.help();
    ASSERT_TRUE(controlsHelp);
    EXPECT_EQ(controlsHelp->title, "Glow, Trails, Freeze");
    EXPECT_EQ(controlsHelp->text,
              "How the display looks; none of it changes the sound. Glow: how far lit lines glow - Off, Soft, "
              "Bright. Trails: how long what moved stays visible - Off, Short, Long. Each press goes one step on. "
              "Freeze holds the picture, the sound goes on.");
    // The point lies on the Stage and away from the controls. Help is found there although the
    // Stage takes no clicks.
    EXPECT_EQ(view.helpAt({100, 200}), &stage);
}

} // namespace
