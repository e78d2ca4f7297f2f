// The ducker's editor layout in each mode: which widgets, in which order,
// where, and what the live display and the status line are bound to.
#include "kit/ui/Choice.h"
#include "kit/ui/Field.h"
#include "kit/ui/Knob.h"
#include "kit/ui/ReductionCurve.h"
#include "kit/ui/Stage.h"
#include "kit/ui/StageControls.h"
#include "kit/ui/StatusLine.h"
#include "kit/ui/Toggles.h"
#include "kit/ui/View.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/TestHost.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::ui::Widget;

// "Field 03 Duck", "Knob depth", "Choice mode", "Toggle mute", "Stage".
std::string describe(const Widget& widget) {
    // The first cast that succeeds names the widget. A type derived from one of those tested here
    // would take its base's name unless its own test came earlier.
    if (const auto* field = dynamic_cast<const kit::ui::Field*>(&widget))
        return "Field " + field->numberText() + " " + field->title();
    if (const auto* knob = dynamic_cast<const kit::ui::Knob*>(&widget))
        return "Knob " + std::string(qop::pumoParams.at(*knob->paramId()).key);
    if (dynamic_cast<const kit::ui::Stage*>(&widget))
        return "Stage";
    if (dynamic_cast<const kit::ui::ReductionCurve*>(&widget))
        return "ReductionCurve";
    if (dynamic_cast<const kit::ui::StageControls*>(&widget))
        return "StageControls";
    if (dynamic_cast<const kit::ui::StatusLine*>(&widget))
        return "StatusLine";
    const auto* row = dynamic_cast<const kit::ui::KeyRow*>(&widget);
    // A row takes its name from its first key, so one without keys has to leave before front() is
    // called on an empty list.
    if (!row || row->keys().empty())
        return "other";
    const std::string key(row->keys().front().param->key);
    // A Toggle is itself a KeyRow. This cast only picks the prefix, and a row of another kind
    // reads as a Choice.
    return (dynamic_cast<const kit::ui::Toggle*>(row) ? "Toggle " : "Choice ") + key;
}

Point centre(Rect r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// One expected widget in describe()'s wording, with its bounds in the view's coordinates. The
// position in the list is part of the expectation too.
struct Placed {
    std::string widget;
    Rect bounds;
};

// Builds the editor of a real Pumo into a View without a window, then inspects the widgets, moves
// the pointer or ticks the animated ones by hand. Audio reaches the display only through
// runBlock(), and time only through animate(), so a test decides exactly how the two interleave.
class PumoViewTest : public ::testing::Test {
protected:
    // The mode is set first because buildView() chooses the widgets by it, and resetView() comes
    // before it so that the old widgets do not stay beside the new. References taken with the()
    // belong to the build they came from and have to be fetched again after the next one.
    void build(int mode) {
        pumo.setParam(qop::Mode, mode);
        view.resetView({528, 640});
        pumo.buildView(view);
    }
    void expectLayout(const std::vector<Placed>& expected) const {
        // A different count ends the comparison here, before the loop could index past the shorter
        // list. The assertion leaves only this helper; the calling test goes on to its next check.
        ASSERT_EQ(view.widgets().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Widget& widget = *view.widgets()[i];
            const Rect& want = expected[i].bounds;
            EXPECT_EQ(describe(widget), expected[i].widget) << "widget " << i + 1;
            EXPECT_NEAR(widget.bounds.x, want.x, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.y, want.y, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.w, want.w, 0.01) << expected[i].widget;
            EXPECT_NEAR(widget.bounds.h, want.h, 0.01) << expected[i].widget;
        }
    }
    // A row is asked for the parameter of each of its keys, since one row may hold keys of
    // several; other widgets give their single paramId(), if they have one. The set folds repeats,
    // so two keys of mode count once.
    std::set<std::string> parameterKeys() const {
        std::set<std::string> keys;
        for (const auto& widget : view.widgets()) {
            if (const auto* row = dynamic_cast<const kit::ui::KeyRow*>(widget.get()))
                for (const kit::ui::KeyEntry& key : row->keys())
                    keys.insert(std::string(key.param->key));
            else if (const auto id = widget->paramId())
                keys.insert(std::string(qop::pumoParams.at(*id).key));
        }
        return keys;
    }
    template <typename W> W& the() const { return found<W>(view); }
    // Returns the first match in the view's order. It throws instead of returning null, so a
    // missing widget fails the test at once and callers can use the reference unchecked. The view
    // is an argument so that a second view can be searched as well.
    template <typename W> static W& found(const kit::ui::View& in) {
        for (const auto& widget : in.widgets())
            if (auto* found = dynamic_cast<W*>(widget.get()))
                return *found;
        throw std::logic_error("no such widget in the view");
    }
    std::string helpTitleAt(Point pos) {
        // Help is switched on before the pointer moves, so that the move is made with help showing
        // and helpTarget() answers for this position.
        view.setHelpShown(true);
        view.pointerMove(pos, false);
        const Widget* target = view.helpTarget();
        return target ? target->help()->title : "(none)";
    }
    // Calls the product's process() directly, without the CLAP frame. Both channels read the same
    // constant buffer and the sidechain pointers are null, so a test that wants ducking from this
    // signal has to set Source to 1, the plug-in's own input. At 48 kHz a block lasts 256 / 48000
    // s, about 5.33 ms.
    void runBlock(qop::Pumo& instance, float level) {
        std::array<float, 256> in{};
        std::array<float, 256> out{};
        in.fill(level);
        kit::ProcessBlock block{in.data(), in.data(), out.data(), out.data(), 256, nullptr, nullptr, {}};
        instance.process(block);
    }

    // Members are built in this order and destroyed in reverse: the bus is in place before any
    // instance exists, and the view, whose widgets are bound to the plug-in's feeds and settings,
    // goes before the plug-in does.
    pumotest::UniqueBus bus{"view"};
    testhost::TestHost host;
    qop::Pumo pumo{host.clapHost(), &qop::pumoDescriptor};
    kit::ui::View view;
};

TEST_F(PumoViewTest, DuckModeShowsTheDuckingPanels) {
    build(0);
    // The three knobs share the Duck panel's inner width of 344 with two gaps of 8: (344 - 16) / 3
    // = 109.333, which puts them at 24, 141.333 and 258.667. The curve has the Stage's exact
    // bounds and follows it in the list, and the controls follow both.
    expectLayout({
        {"Field 01 Mode", {16, 64, 496, 72}},
        {"Choice mode", {24, 90, 480, 32}},
        {"Field 02 Ducking", {16, 152, 496, 160}},
        {"Stage", {24, 178, 480, 126}},
        {"ReductionCurve", {24, 178, 480, 126}},
        {"StageControls", {428, 184, 70, 22}},
        {"Field 03 Duck", {16, 328, 360, 168}},
        {"Knob depth", {24, 397, 109.333f, 91}},
        {"Knob sensitivity", {141.333f, 397, 109.333f, 91}},
        {"Knob release", {258.667f, 397, 109.333f, 91}},
        {"Field 04 Output", {392, 328, 120, 168}},
        {"Toggle delta", {400, 354, 104, 32}},
        {"Knob mix", {400, 397, 104, 91}},
        {"Field 05 Listen To", {16, 512, 496, 112}},
        {"Choice source", {24, 538, 336, 32}},
        {"Toggle lookahead", {368, 538, 136, 32}},
        {"StatusLine", {24, 584, 480, 32}},
    });
    EXPECT_EQ(parameterKeys(), (std::set<std::string>{"mode", "depth", "sensitivity", "release", "delta", "mix",
                                                      "source", "lookahead"}));
}

TEST_F(PumoViewTest, SendModeShowsTheSendingPanel) {
    build(1);
    // Without a ReductionCurve the list has 10 widgets. The second panel is 40 taller than in Duck
    // mode and the Stage grows with it, from 126 to 166, while the status line keeps its place at
    // 584.
    expectLayout({
        {"Field 01 Mode", {16, 64, 496, 72}},
        {"Choice mode", {24, 90, 480, 32}},
        {"Field 02 Sent", {16, 152, 496, 200}},
        {"Stage", {24, 178, 480, 166}},
        {"StageControls", {428, 184, 70, 22}},
        {"Field 03 Send To", {16, 368, 496, 256}},
        {"Choice send_to", {24, 394, 480, 32}},
        {"Toggle mute", {24, 434, 336, 32}},
        {"Toggle lookahead", {368, 434, 136, 32}},
        {"StatusLine", {24, 584, 480, 32}},
    });
    EXPECT_EQ(parameterKeys(), (std::set<std::string>{"mode", "send_to", "mute", "lookahead"}));
}

TEST_F(PumoViewTest, EveryWidgetKeepsTheMarginsInBothModes) {
    // Going back to 0 covers a build in each direction between the modes.
    for (int mode : {0, 1, 0}) {
        build(mode);
        for (const auto& widget : view.widgets()) {
            const Rect& b = widget->bounds;
            EXPECT_GE(b.x, 16) << describe(*widget);
            EXPECT_LE(b.right(), 528 - 16 + 0.001) << describe(*widget);
            EXPECT_GE(b.y, 64) << describe(*widget);
            EXPECT_LE(b.bottom(), 640 - 16 + 0.001) << describe(*widget);
        }
    }
    // The last build is Duck mode with its 17 widgets. If builds added up, there would be 17 + 10
    // + 17 = 44.
    EXPECT_EQ(view.widgets().size(), 17u) << "a rebuild replaces every widget";
}

// The display reads the product's feeds and the plug-in's Stage settings,
// which are the same object in every build of the view.
TEST_F(PumoViewTest, TheDisplayShowsTheProductsFeedsWithThePluginsStageSettings) {
    pumo.params().set(qop::Lookahead, 0); // its output at once, not a lookahead later
    pumo.activate(48000);
    build(0);
    auto& controls = the<kit::ui::StageControls>();
    EXPECT_TRUE(controls.backdrop);
    controls.pointerDown(centre(controls.buttonRect(kit::ui::StageControls::Button::Glow)), false);
    EXPECT_FLOAT_EQ(pumo.stageSettings().glow, 1.0f);

    const auto& stage = the<kit::ui::Stage>();
    EXPECT_FALSE(stage.isAnimating());
    runBlock(pumo, 0.5f);
    EXPECT_TRUE(stage.isAnimating()) << "the waveform follows the product's trace history";
    // Set on the plug-in and not through the controls: the Stage stops only if it reads this very
    // object.
    pumo.stageSettings().frozen = true;
    EXPECT_FALSE(stage.isAnimating());

    auto& curve = the<kit::ui::ReductionCurve>();
    EXPECT_FLOAT_EQ(curve.readoutAnchor.x, controls.bounds.x);
    EXPECT_FLOAT_EQ(curve.readoutAnchor.y, controls.bounds.y);
    EXPECT_FLOAT_EQ(curve.readoutAnchor.w, controls.bounds.w);
    EXPECT_FLOAT_EQ(curve.readoutAnchor.h, controls.bounds.h);
    pumo.setParam(qop::Source, 1);          // its own input: a steady tone ducks it
    // Eight blocks are 2048 frames, about 42.7 ms, against the 33.3 ms of a thirtieth.
    for (int block = 0; block < 8; ++block) // over a thirtieth of a second
        runBlock(pumo, 0.5f);
    curve.animate(kit::ui::ReductionCurve::stepSeconds);
    // The curve holds reductions as positive numbers, newest last, so the default depth of -12 dB
    // fully reached reads as 12.
    EXPECT_NEAR(curve.values().back(), 12.0f, 1e-3f) << "the curve follows the product's gains";

    build(1);
    EXPECT_FALSE(the<kit::ui::Stage>().isAnimating()) << "still frozen after the rebuild";
    EXPECT_FLOAT_EQ(pumo.stageSettings().glow, 1.0f);
}

TEST_F(PumoViewTest, ASilentTrackShowsAFlatCurveAtZeroDecibels) {
    pumo.setParam(qop::Source, 1); // its own input
    pumo.activate(48000);
    build(0);
    auto& curve = the<kit::ui::ReductionCurve>();
    for (int frame = 0; frame < 10; ++frame) {
        runBlock(pumo, 0.0f);
        curve.animate(kit::ui::ReductionCurve::stepSeconds);
    }
    // Compared exactly, without a tolerance: silence must leave the gain at zero, not merely near
    // it.
    for (const float value : curve.values())
        ASSERT_EQ(value, 0.0f);
    const kit::ui::ReductionCurve::Readout readout = kit::ui::ReductionCurve::readout(curve.values().back());
    EXPECT_EQ(readout.text, "0.0 dB");
    EXPECT_FALSE(readout.lit);
    EXPECT_FALSE(curve.isAnimating());
    EXPECT_FALSE(the<kit::ui::Stage>().isAnimating());
}

// Hosts tick editors at their own rates: Qtractor its LV2 editors every 66 ms,
// its CLAP editors 30 times a second. The audio's time moves the curve, so
// the same hits draw the same dips, with a smooth return from each.
TEST_F(PumoViewTest, TheCurveLooksTheSameWhateverRateTheHostTicksAt) {
    constexpr int blocksPerTick = 3;      // 16 ms of 256-frame blocks at 48 kHz
    constexpr int blocksPerSlowTick = 12; // 64 ms
    constexpr int blocksPerHit = 96;      // a hit every half second
    constexpr double blockSeconds = 256.0 / 48000.0;
    // A second instance gets the very same blocks, so the two curves can differ only through the
    // rate at which they are ticked.
    qop::Pumo slow{host.clapHost(), &qop::pumoDescriptor};
    kit::ui::View slowView;
    for (qop::Pumo* instance : {&pumo, &slow}) {
        instance->setParam(qop::Source, 1); // its own input
        instance->activate(48000);
    }
    build(0);
    slowView.resetView({528, 640});
    slow.buildView(slowView);
    auto& curve = the<kit::ui::ReductionCurve>();
    auto& slowCurve = found<kit::ui::ReductionCurve>(slowView);

    // The total of 768 blocks divides by both 3 and 12, so both curves tick on the last block and
    // have then been given the same 4.096 seconds, one in 256 ticks and the other in 64.
    for (int block = 1; block <= 8 * blocksPerHit; ++block) {
        // Loud blocks are 1, then 96 and 97, 192 and 193 and so on: hits of about 10.7 ms, 512 ms
        // apart.
        const float level = block % blocksPerHit < 2 ? 0.8f : 0.0f;
        runBlock(pumo, level);
        runBlock(slow, level);
        if (block % blocksPerTick == 0)
            curve.animate(blocksPerTick * blockSeconds);
        if (block % blocksPerSlowTick == 0)
            slowCurve.animate(blocksPerSlowTick * blockSeconds);
    }
    // The histories have to be equal value for value, so a step may not depend on how many of them
    // one tick covers.
    EXPECT_EQ(slowCurve.values(), curve.values());
    const auto& values = slowCurve.values();
    int returning = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        // Counts steps on the way back up to no reduction: 8 dB followed by 6.5 dB counts, while
        // the final drop to 0 does not.
        if (values[i] < values[i - 1] && values[i] > 0.0f)
            ++returning;
        // Equal neighbours are allowed only at the ends, where the curve rests near zero or near
        // the full 12 dB. A pair such as 6, 6 would be a visible stall in the middle of a return.
        EXPECT_FALSE(values[i] == values[i - 1] && values[i] > 0.05f && values[i] < 11.5f)
            << "a flat stretch at step " << i << ": " << values[i];
    }
    EXPECT_GT(returning, 20) << "each dip comes back step by step";
}

// No gains are written in Send mode: a curve built on the way back starts
// flat instead of showing the dips from before as new ones.
TEST_F(PumoViewTest, ACurveBuiltAgainStartsFlat) {
    pumo.setParam(qop::Source, 1); // its own input: a steady tone ducks it
    pumo.activate(48000);
    build(0);
    for (int block = 0; block < 8; ++block)
        runBlock(pumo, 0.5f);
    build(1);
    runBlock(pumo, 0.5f);
    build(0);
    auto& curve = the<kit::ui::ReductionCurve>();
    // One step is enough: a curve that took up the earlier gains would now hold a value above zero
    // or be animating.
    curve.animate(kit::ui::ReductionCurve::stepSeconds);
    EXPECT_FALSE(curve.isAnimating());
    for (const float value : curve.values())
        ASSERT_EQ(value, 0.0f);
}

// The curve lies over the Stage in Duck mode, so it is what the help explains there.
TEST_F(PumoViewTest, HelpOverTheDisplayExplainsWhatItShowsInEachMode) {
    // This point lies in the Stage's area in both modes, since the Stage ends at 304 in Duck and
    // at 344 in Send, and it is below the controls. The other point is inside the controls, which
    // span 428 to 498 across and 184 to 206 down.
    const Point display{264, 300};
    const Point glow{439, 195};
    build(0);
    EXPECT_EQ(helpTitleAt(display), "Ducking");
    EXPECT_EQ(helpTitleAt(glow), "Glow, Trails, Freeze");
    build(1);
    EXPECT_EQ(helpTitleAt(display), "Stage");
    EXPECT_EQ(helpTitleAt(glow), "Glow, Trails, Freeze");
}

// The status line asks the product on every tick: a listener appearing on the
// bus is a change to draw.
TEST_F(PumoViewTest, TheStatusLineFollowsTheListenersOfTheSendingLetter) {
    build(1);
    auto& status = the<kit::ui::StatusLine>();
    // A tick of zero seconds lets the line take in the present status without moving time on, so
    // that isAnimating() afterwards reports only a later change.
    status.animate(0);
    EXPECT_FALSE(status.isAnimating());
    EXPECT_EQ(pumo.engine().senderStatus().text, "Nothing ducks on A");

    // No parameter needs setting for the two to meet: a fresh instance listens to source 2, which
    // is letter A, and the fixture's instance sends on letter 0, also A. This one is local, so it
    // is gone before the fixture's bus and host.
    qop::Pumo ducker(host.clapHost(), &qop::pumoDescriptor);
    ducker.activate(48000);
    runBlock(ducker, 0.0f);
    EXPECT_TRUE(status.isAnimating());
    EXPECT_EQ(pumo.engine().senderStatus().text, "1 ducking on A");
    status.animate(0);
    EXPECT_FALSE(status.isAnimating());
}

TEST_F(PumoViewTest, NoWidgetTakesDroppedFiles) {
    const kit::ui::FileList files{"/tmp/kick.wav"};
    for (int mode : {0, 1}) {
        build(mode);
        // The state text is compared as well as the return values, so a drop that is refused but
        // still changes a saved value would show.
        const std::string before = pumo.saveState();
        for (const auto& widget : view.widgets()) {
            const Point at = centre(widget->bounds);
            EXPECT_FALSE(view.fileDragOver(at, files)) << describe(*widget);
            EXPECT_FALSE(view.fileDrop(at, files)) << describe(*widget);
        }
        EXPECT_EQ(view.fileDropTarget(), nullptr);
        EXPECT_EQ(pumo.saveState(), before);
    }
}

} // namespace
