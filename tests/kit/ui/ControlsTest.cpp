// Parameter controls: what a press, drag, wheel or typed value does to the
// parameter and what the host sees of it, and how the controls lay out and draw.
#include "kit/ui/Choice.h"
#include "kit/ui/Draw.h"
#include "kit/ui/Field.h"
#include "kit/ui/Knob.h"
#include "kit/ui/Toggles.h"
#include "kit/ui/View.h"
#include "tests/host/TestHost.h"
#include "tests/kit/ui/ControlTestPlugin.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using kit::ui::Choice;
using kit::ui::Knob;
using kit::ui::Toggle;
using kit::ui::Toggles;
using namespace kittest;

// Controls are tested at two levels: a bare Knob gets its pointer calls directly, while a widget
// added to the view gets them through the view's routing, which also handles double clicks and
// text edits.
class ControlsTest : public ::testing::Test {
protected:
    // What the host receives at its next flush, as "begin 0, value 0, end 0".
    std::string hostSees() {
        testhost::InputEvents in;
        testhost::OutputEvents out;
        const auto* params = static_cast<const clap_plugin_params*>(
            plugin.clapPlugin()->get_extension(plugin.clapPlugin(), CLAP_EXT_PARAMS));
        params->flush(plugin.clapPlugin(), in.clapEvents(), out.clapEvents());
        std::string seen;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const clap_event_header& header = out.at(i);
            const bool value = header.type == CLAP_EVENT_PARAM_VALUE;
            const clap_id id =
                value ? out.as<clap_event_param_value>(i).param_id : out.as<clap_event_param_gesture>(i).param_id;
            // Anything that is neither a value nor a gesture begin is labelled "end", which holds
            // as long as the plug-in sends just these three kinds here.
            const char* kind = value ? "value" : header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end";
            seen += (seen.empty() ? "" : ", ") + std::string(kind) + " " + std::to_string(id);
        }
        return seen;
    }
    double value(std::uint32_t id) const { return plugin.params().get(id); }

    // The order matters: the plug-in is built from the host, so the host must be constructed first
    // and destroyed last.
    testhost::TestHost host;
    ControlTestPlugin plugin{host.clapHost()};
    kit::ui::View view{{528, 640}};
};

// A knob 110 wide: dial centre (79, 124), value box {61, 152, 36, 20} until it is drawn.
constexpr Rect knobArea{24, 100, 110, kit::ui::knobHeight};
// The x is the middle of knobArea, 24 + 110 / 2 = 79.
constexpr Point dial{79, 124};
// Inside the box that applies before the first draw, which spans 61 to 97 across and 152 to 172
// down.
constexpr Point valueBox{79, 160};

// Upward movement raises the value, as a share of the whole range. Level spans 36 dB, so 22 of 220
// units or 140 of 1400 fine units both give 3.6 dB, from -12 to -8.4.
TEST_F(ControlsTest, KnobDragCoversTheRangeIn220UnitsOr1400Fine) {
    struct Case {
        bool fine;
        std::vector<float> path; // pointer y after the press at 300
        double expected;
    };
    const Case cases[] = {
        {false, {278}, -8.4},      // 22 up: a tenth of 36 dB
        {false, {289, 278}, -8.4}, // the same in two steps
        {false, {322}, -15.6},     // down lowers
        {true, {160}, -8.4},       // 140 up with the fine flag
        {false, {100}, 0},         // held at the top of the range
    };
    for (const Case& c : cases) {
        // Each case starts again from -12, and the flush that follows removes this change from the
        // string compared at the end.
        plugin.setParam(Level, -12);
        hostSees();
        Knob knob(plugin, view, Level, knobArea);
        knob.pointerDown({79, 300}, c.fine);
        for (float y : c.path)
            knob.pointerDrag({79, y}, c.fine);
        knob.pointerUp();
        EXPECT_NEAR(value(Level), c.expected, 1e-9) << c.path.back();
        // Each drag call sends one value, so a path of two points expects two between begin and
        // end. The case that runs into the top of the range still sends its one.
        std::string gesture = "begin 0";
        for (std::size_t i = 0; i < c.path.size(); ++i)
            gesture += ", value 0";
        EXPECT_EQ(hostSees(), gesture + ", end 0");
    }
}

TEST_F(ControlsTest, KnobAtItsMaximumTurnsBackAsSoonAsThePointerDoes) {
    plugin.setParam(Level, 0);
    Knob knob(plugin, view, Level, knobArea);
    knob.pointerDown({79, 300}, false);
    // 100 units up are worth over 16 dB, but the value is already at the top and stays at 0.
    knob.pointerDrag({79, 200}, false);
    EXPECT_EQ(value(Level), 0);
    // Movement counts from the last pointer position, not from the press. At 222 the pointer is
    // still 78 above the press, yet the 22 units back down lower the value at once by 3.6 dB.
    knob.pointerDrag({79, 222}, false);
    EXPECT_NEAR(value(Level), -3.6, 1e-9);
    knob.pointerUp();
}

TEST_F(ControlsTest, WheelStepsTwoPercentOrFineFourTenths) {
    struct Case {
        float dy;
        bool fine;
        double expected;
    };
    // Two percent of 36 dB is 0.72 and four tenths of a percent is 0.144, giving -11.28 and
    // -11.856. Two notches down take off 1.44.
    for (const Case& c : {Case{1, false, -11.28}, Case{1, true, -11.856}, Case{-2, false, -13.44}}) {
        plugin.setParam(Level, -12);
        hostSees();
        Knob knob(plugin, view, Level, knobArea);
        knob.wheel(c.dy, c.fine);
        EXPECT_NEAR(value(Level), c.expected, 1e-6) << c.dy << " " << c.fine;
        EXPECT_EQ(hostSees(), "begin 0, value 0, end 0");
    }
}

TEST_F(ControlsTest, DoubleClickOnTheDialResetsToTheDefault) {
    plugin.setParam(Level, -30);
    // Added to the view rather than built on its own, since the view decides from the press
    // position and the double-click flag what the widget gets to do.
    view.add<Knob>(plugin, view, Level, knobArea);
    hostSees();
    view.pointerDown(dial, false, false);
    view.pointerUp();
    view.pointerDown(dial, false, true);
    // If it did drag, 50 units up would add about 8 dB to the default just restored.
    view.pointerMove({dial.x, dial.y - 50}, false); // the second press does not drag
    view.pointerUp();
    EXPECT_EQ(value(Level), -12);
    EXPECT_FALSE(view.editing());
    // The first click opens and closes a gesture without a value because nothing moved; the reset
    // is the second gesture.
    EXPECT_EQ(hostSees(), "begin 0, end 0, begin 0, value 0, end 0");
}

TEST_F(ControlsTest, DoubleClickOnTheValueBoxEditsTheWholeText) {
    Knob& knob = view.add<Knob>(plugin, view, Level, knobArea);
    hostSees();
    // The same double click that resets on the dial opens a text edit when it lands in the value
    // box.
    view.pointerDown(valueBox, false, true);
    ASSERT_EQ(view.editedWidget(), &knob);
    EXPECT_EQ(view.editTextBuffer(), "-12.0 dB");
    EXPECT_TRUE(view.replaceOnType());

    view.text("-6,5"); // replaces the selected text; the comma is a point
    view.key(kit::ui::KeyCommand::Enter);
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(value(Level), -6.5);
    EXPECT_EQ(hostSees(), "begin 0, value 0, end 0");

    // Escape drops the typed text: the value stays at -6.5 and the host sees no gesture at all,
    // not even an empty one.
    view.pointerDown(valueBox, false, true);
    view.text("-30");
    view.key(kit::ui::KeyCommand::Escape);
    EXPECT_FALSE(view.editing());
    EXPECT_EQ(value(Level), -6.5);
    EXPECT_EQ(hostSees(), "");
}

TEST_F(ControlsTest, ValueArcStartsFromZeroForPanAndSymmetricRanges) {
    struct Case {
        std::uint32_t id;
        double value;
        double from;
        double to;
    };
    // The ends are fractions of the range with the lower first, so Balance at -25 runs from 0.25
    // to the centre. Level at -12 is 24 / 36 of the way up. Offset contains zero but is not
    // symmetric, so its arc starts at 0 and 5 ends it at 15 / 30. Time is logarithmic: 100 is
    // midway between 10 and 1000.
    const Case cases[] = {
        {Balance, -25, 0.25, 0.5}, {Balance, 30, 0.5, 0.8}, {Width, -0.5, 0.25, 0.5},
        {Level, -12, 0, 2.0 / 3},  {Offset, 5, 0, 0.5},     {Time, 100, 0, 0.5},
    };
    for (const Case& c : cases) {
        plugin.setParam(c.id, c.value);
        const Knob::Arc arc = Knob(plugin, view, c.id, knobArea).valueArc();
        EXPECT_NEAR(arc.from, c.from, 1e-9) << c.id;
        EXPECT_NEAR(arc.to, c.to, 1e-9) << c.id;
    }
}

// Draws on a recording canvas, so the tests can compare colours, bounds and counts of draw calls.
// The expected colours are those of the "duck" theme.
class ControlsDrawTest : public ControlsTest {
protected:
    // The current theme is process-wide: leave it as found.
    void SetUp() override { kit::ui::setCurrentTheme(kit::ui::findTheme("duck")); }
    void TearDown() override { kit::ui::setCurrentTheme(previousTheme); }
    // Clearing first limits the result to the strokes of this one draw.
    std::vector<kittest::DrawCall> strokesOf(kit::ui::Widget& widget) {
        canvas.clear();
        widget.draw(canvas.vg());
        return canvas.strokes();
    }

    // Set while the fixture is constructed, which happens before SetUp switches the theme; later
    // it would hold "duck" instead.
    const kit::ui::Theme& previousTheme = kit::ui::currentTheme();
    kittest::RecordingCanvas canvas;
};

TEST_F(ControlsDrawTest, PanArcGrowsFromTheTopOfTheDial) {
    Knob knob(plugin, view, Balance, knobArea);
    EXPECT_EQ(strokesOf(knob).size(), 2u) << "track and pointer only, at the centre";

    plugin.setParam(Balance, 25);
    std::vector<kittest::DrawCall> strokes = strokesOf(knob);
    ASSERT_EQ(strokes.size(), 3u);
    // The value arc is drawn between the track and the pointer, hence index 1. At the centre it
    // has no length and is left out, which is why two strokes were expected there.
    EXPECT_EQ(strokes[1].rgb(), 0xE67DE3u);
    // A positive pan must stay on the right half. The 2 units of slack make room for the stroke
    // reaching past the centre line.
    EXPECT_GE(strokes[1].bounds.x, dial.x - 2);

    plugin.setParam(Balance, -25);
    strokes = strokesOf(knob);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_LE(strokes[1].bounds.right(), dial.x + 2);

    // Hovering changes the arc's colour alone here; the pan value is still -25, so the arc is
    // still the second stroke.
    knob.hovered = true;
    EXPECT_EQ(strokesOf(knob)[1].rgb(), 0xF78DF4u);
}

TEST_F(ControlsDrawTest, ValueBoxFitsTheWidestValueText) {
    Knob knob(plugin, view, Level, knobArea);
    // The box is measured while drawing, because text widths need a canvas. Reading valueBox()
    // earlier gives the provisional size.
    knob.draw(canvas.vg());
    const float widest = kit::ui::textWidth(canvas.vg(), "-36.0 dB", kit::ui::font::mono, 12);
    // The box is sized for -36.0 dB, the longest text in the range, and not for the current -12.0
    // dB, so it keeps its width as the value changes. The 16 is the padding of both sides
    // together.
    EXPECT_NEAR(knob.valueBox().w, std::round(widest + 16), 0.5);
    EXPECT_TRUE(knob.wantsTextEdit({knob.valueBox().x + 1, 160}));
    // The same x but above the box: a double click at this height belongs to the dial.
    EXPECT_FALSE(knob.wantsTextEdit({knob.valueBox().x + 1, 150}));

    // The padded text is wider than 50 units, so the box is held to the knob's own width.
    Knob narrow(plugin, view, Level, {0, 0, 50, kit::ui::knobHeight});
    narrow.draw(canvas.vg());
    EXPECT_EQ(narrow.valueBox().w, 50);
}

TEST_F(ControlsDrawTest, EditShowsTheSelectionUntilTheFirstKey) {
    Knob& knob = view.add<Knob>(plugin, view, Level, knobArea);
    view.pointerDown(valueBox, false, true);
    // Redraws on each call, so the colours describe the state at that moment. The texts read from
    // the canvas further down also come from the latest of these draws.
    const auto fillColours = [&] {
        canvas.clear();
        knob.draw(canvas.vg());
        std::vector<std::uint32_t> colours;
        for (const kittest::DrawCall& fill : canvas.fills())
            colours.push_back(fill.rgb());
        return colours;
    };
    const auto has = [](const std::vector<std::uint32_t>& colours, std::uint32_t colour) {
        return std::ranges::find(colours, colour) != colours.end();
    };
    std::vector<std::uint32_t> colours = fillColours();
    EXPECT_TRUE(has(colours, 0x341833u)) << "selection";
    EXPECT_TRUE(has(colours, 0xE67DE3u)) << "caret";
    const auto texts = canvas.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(texts[0].scissor.has_value()) << "the edit text is clipped to the box";

    // The first typed character replaces the selected text, so the selection fill disappears while
    // the caret stays.
    view.text("-");
    colours = fillColours();
    EXPECT_FALSE(has(colours, 0x341833u));
    EXPECT_TRUE(has(colours, 0xE67DE3u));
}

TEST(KeyLayout, LabelsBesideDotsStackedOrEqual) {
    struct Case {
        float width;
        bool stacked;
        std::vector<float> keyWidths;
    };
    // Labels 30, 10 and 2 wide: beside they need 132, stacked 96, plus two gaps of 8.
    const std::vector<float> labels{30, 10, 2};
    // Beside, a key needs its label plus 30; stacked, the larger of label and 8, plus 16. At 166
    // wide, 150 remain after the gaps, 18 more than 132, so each key gains 6: 66, 46, 38. At 136,
    // 120 remain, 24 more than 96, so each gains 8. At 100, the 84 left fall short and are split
    // into three of 28.
    const Case cases[] = {
        {166, false, {66, 46, 38}}, // beside, 6 to spare each
        {136, true, {54, 34, 32}},  // stacked, labels under 8 count as 8, 8 to spare each
        {100, true, {28, 28, 28}},  // not even stacked: equal widths
    };
    for (const Case& c : cases) {
        const kit::ui::KeyLayout layout = kit::ui::layoutKeys({10, 5, c.width, 32}, labels);
        EXPECT_EQ(layout.stacked, c.stacked) << c.width;
        ASSERT_EQ(layout.keys.size(), 3u);
        // Follows the left edge from the area's x of 10; each key must begin exactly one gap of 8
        // after the end of the one before.
        float x = 10;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(layout.keys[i].x, x) << c.width << " key " << i;
            EXPECT_FLOAT_EQ(layout.keys[i].w, c.keyWidths[i]) << c.width << " key " << i;
            EXPECT_EQ(layout.keys[i].y, 5);
            EXPECT_EQ(layout.keys[i].h, 32);
            x += c.keyWidths[i] + 8;
        }
    }
}

TEST_F(ControlsDrawTest, ChoiceStacksWhenNarrowAndSharesEquallyWhenNarrower) {
    float beside = 16; // two gaps of 8
    float stacked = 16;
    for (std::string_view label : shapeChoices) {
        const float width = kit::ui::labelWidth(canvas.vg(), label);
        beside += width + 30;
        // A stacked key never needs more than a beside one: its label counts for at least 8 but it
        // adds 16 instead of 30. The sum is therefore the smaller, and the midpoint of the two
        // totals used below is too narrow for beside and wide enough for stacked.
        stacked += std::max(width, 8.0f) + 16;
    }
    Choice wide(plugin, Shape, {0, 0, 480, 32});
    Choice narrow(plugin, Shape, {0, 0, (beside + stacked) / 2, 32});
    // Ten units short of the stacked need, which forces equal widths.
    Choice narrower(plugin, Shape, {0, 0, stacked - 10, 32});
    for (Choice* choice : {&wide, &narrow, &narrower})
        choice->draw(canvas.vg());
    EXPECT_FALSE(wide.stacked());
    EXPECT_TRUE(narrow.stacked());
    EXPECT_GT(narrow.keyRects()[2].w, narrow.keyRects()[1].w) << "\"Noise\" is wider than \"Saw\"";
    EXPECT_FLOAT_EQ(narrower.keyRects()[0].w, narrower.keyRects()[2].w);
    // Equal keys still fill the control completely, so the last one ends at its right edge.
    EXPECT_FLOAT_EQ(narrower.keyRects()[2].right(), stacked - 10);
}

TEST_F(ControlsTest, ChoiceKeySetsItsIndexInOneGesture) {
    Choice& choice = view.add<Choice>(plugin, Shape, Rect{0, 0, 316, 32}); // keys 100 wide until drawn
    ASSERT_EQ(choice.keys().size(), 3u);
    EXPECT_EQ(choice.keys()[2].label, "Noise");
    hostSees();
    // Two gaps of 8 out of 316 leave three keys of 100, the third from 216 to 316, so x = 250
    // falls on "Noise".
    view.pointerDown({250, 10}, false, false);
    view.pointerUp();
    EXPECT_EQ(value(Shape), 2);
    EXPECT_TRUE(choice.isOn(2));
    EXPECT_TRUE(choice.isHighlighted(2));
    EXPECT_FALSE(choice.isOn(0));
    EXPECT_EQ(hostSees(), "begin 4, value 4, end 4");
}

TEST_F(ControlsTest, KeyUnderThePointerReachesFourUnitsIntoTheGap) {
    // Keys {0, 100} and {108, 100} until drawn.
    Toggles& toggles =
        view.add<Toggles>(plugin, Rect{0, 0, 208, 32}, std::vector<Toggles::Entry>{{Bypass, ""}, {Hold, "Freeze"}});
    // An empty entry label falls back to the parameter's name, while a given one replaces it on
    // the key. The help below keeps the parameter's own title, "Hold", under the key labelled
    // "Freeze".
    EXPECT_EQ(toggles.keys()[0].label, "Bypass");
    EXPECT_EQ(toggles.keys()[1].label, "Freeze");
    struct Case {
        float x;
        std::uint32_t param;
    };
    // The gap runs from 100 to 108 and is shared at its middle: 104 still belongs to the first
    // key, 104.5 to the second. A point past the last key, such as 300, counts for that last key.
    for (const Case& c : {Case{50, Bypass}, Case{104, Bypass}, Case{104.5f, Hold}, Case{300, Hold}}) {
        toggles.hover({c.x, 10});
        EXPECT_EQ(toggles.paramId(), c.param) << c.x;
        EXPECT_EQ(toggles.help()->title, c.param == Bypass ? "Bypass" : "Hold") << c.x;
    }
    EXPECT_EQ(toggles.help()->text, "Hold help");

    // Hover at this x would pick Bypass, but a press needs the key itself, so nothing is sent.
    view.pointerDown({103, 10}, false, false); // in the gap
    view.pointerUp();
    EXPECT_EQ(hostSees(), "");
    view.pointerDown({150, 10}, false, false);
    view.pointerUp();
    EXPECT_EQ(value(Hold), 1);
    EXPECT_EQ(value(Bypass), 0);
    EXPECT_EQ(hostSees(), "begin 6, value 6, end 6");
}

TEST_F(ControlsTest, TogglePairOfQuickPressesActsOnce) {
    Toggle& toggle = view.add<Toggle>(plugin, Bypass, Rect{0, 0, 100, 32});
    EXPECT_EQ(toggle.keys()[0].label, "Bypass");
    view.pointerDown({50, 10}, false, false);
    view.pointerUp();
    // Flagged as a double click, this press is ignored; otherwise two quick presses would switch
    // the toggle on and straight off again. The third press comes without the flag and does switch
    // it off, which makes two gestures in all.
    view.pointerDown({50, 10}, false, true);
    view.pointerUp();
    EXPECT_EQ(value(Bypass), 1);
    view.pointerDown({50, 10}, false, false);
    view.pointerUp();
    EXPECT_EQ(value(Bypass), 0);
    EXPECT_EQ(hostSees(), "begin 5, value 5, end 5, begin 5, value 5, end 5");
}

TEST_F(ControlsDrawTest, FieldNumbersItsPanelInTheAccent) {
    kit::ui::Field field({16, 64, 496, 72}, "Mode", 1);
    EXPECT_EQ(field.numberText(), "01");
    EXPECT_FALSE(field.isInteractive());
    // The content keeps 8 units from the left, right and bottom and 26 from the top, where the
    // number and title go: 16 + 8 = 24, 64 + 26 = 90, 496 - 16 = 480 and 72 - 34 = 38.
    const Rect content = field.contentBounds();
    EXPECT_EQ((std::vector{content.x, content.y, content.w, content.h}), (std::vector<float>{24, 90, 480, 38}));
    field.draw(canvas.vg());
    ASSERT_EQ(canvas.texts().size(), 2u);
    // The number is drawn before the title and takes the accent; the title follows in the quieter
    // text colour.
    EXPECT_EQ(canvas.texts()[0].rgb(), 0xE67DE3u);
    EXPECT_EQ(canvas.texts()[0].glyphCount, 2);
    EXPECT_EQ(canvas.texts()[1].rgb(), 0x9B948Bu);
    EXPECT_EQ(canvas.fills()[0].rgb(), 0x1B1917u);
}

TEST_F(ControlsTest, UnknownParameterLeavesAControlInert) {
    // No entry in controlParams has the id 42. The control can still be built, and each input call
    // must return without opening a gesture.
    Knob knob(plugin, view, 42, knobArea);
    EXPECT_FALSE(knob.paramId());
    EXPECT_FALSE(knob.help());
    knob.pointerDown(dial, false);
    knob.pointerDrag({79, 0}, false);
    knob.pointerUp();
    knob.wheel(1, false);
    EXPECT_EQ(hostSees(), "");
}

} // namespace
