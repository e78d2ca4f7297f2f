/*
 * Drives a View directly with pointer, key, text and wheel input and checks which widgets hear of
 * it, in what order, and what is drawn. The widgets are probes that write their calls into one
 * shared log, so comparing the whole log also catches calls that should not have come. Text edits,
 * the help overlay and menus are tested for how they divert input from the widgets and how they
 * end. The drawing tests use a recording canvas and tell the probes' fills apart by colour, in one
 * pass as well as split into a still and a moving layer.
 */
#include "kit/ui/View.h"

#include "kit/ui/Draw.h"
#include "kit/ui/Framebuffer.h"
#include "kit/ui/PopupMenu.h"
#include "tests/kit/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using kit::MenuItem;
using kit::MenuItems;
using kit::Point;
using kit::Rect;
using kit::ui::EditOptions;
using kit::ui::KeyCommand;
using kit::ui::View;
using Log = std::vector<std::string>;

// Records every input call as "name call" and answers as configured.
class Probe : public kit::ui::Widget {
public:
    // Keeps a reference to the log, which must therefore outlive the probe. Sharing one log among
    // probes is what makes the order of calls between widgets visible.
    Probe(Rect area, Log& log, std::string name) : Widget(area), log_(log), name_(std::move(name)) {}

    // A live probe draws both its parts here, so drawing in one pass shows the same fills that
    // drawing in layers splits up.
    void draw(NVGcontext* vg) override {
        if (live) {
            drawBacking(vg);
            drawLive(vg);
            return;
        }
        nvgGlobalAlpha(vg, 0.25f); // must not leak into the next widget
        fill(vg, plainColour);
    }
    bool isLive() const override { return live; }
    void drawBacking(NVGcontext* vg) override { fill(vg, backingColour); }
    void drawLive(NVGcontext* vg) override { fill(vg, liveColour); }
    void animate(double) override { note("animate"); }
    bool isAnimating() const override { return animating; }
    bool isInteractive() const override { return interactive; }
    std::optional<std::uint32_t> paramId() const override { return param; }
    std::optional<kit::ui::Help> help() const override {
        return hasHelp ? std::optional<kit::ui::Help>({name_, "what it does"}) : std::nullopt;
    }
    // Of the arguments only fine on a press reaches the log; positions and the fine flag of drags
    // and wheel turns are dropped.
    void pointerDown(Point, bool fine) override { note(fine ? "down fine" : "down"); }
    void pointerDrag(Point, bool) override { note("drag"); }
    void pointerUp() override { note("up"); }
    void doubleClick() override { note("double"); }
    void wheel(float, bool) override { note("wheel"); }
    void hover(Point) override { note("hover"); }
    // Ignores the position: an editable probe takes an edit anywhere on it.
    bool wantsTextEdit(Point) const override { return editable; }
    // The text every edit of a probe starts from. commitEdit does not change it, so a second edit
    // starts from "-12.0" again.
    std::string editText() const override { return "-12.0"; }
    EditOptions editOptions() const override { return options; }
    void commitEdit(const std::string& text) override { note("commit " + text); }
    bool takesKeys() const override { return keys; }
    // Logs the command as its number in the enum, so reordering KeyCommand breaks the expected
    // logs.
    void key(KeyCommand command) override { note("key " + std::to_string(static_cast<int>(command))); }

    // The three colours must stay different from each other and from the background, because
    // drawn() names fills by them.
    static constexpr std::uint32_t plainColour = 0x336699;
    static constexpr std::uint32_t backingColour = 0x112233;
    static constexpr std::uint32_t liveColour = 0x445566;

    // By default a probe takes clicks and nothing else; tests switch on what they need after
    // adding it.
    bool animating = false;
    bool live = false;
    bool interactive = true;
    bool hasHelp = false;
    bool editable = false;
    bool keys = false;
    std::optional<std::uint32_t> param;
    EditOptions options;

private:
    void note(const std::string& call) { log_.push_back(name_ + " " + call); }
    // Uses the bounds of the moment, so a test that moves a probe also moves its fill.
    void fill(NVGcontext* vg, std::uint32_t colour) const {
        nvgBeginPath(vg);
        nvgRect(vg, bounds.x, bounds.y, bounds.w, bounds.h);
        nvgFillColor(vg, kit::ui::rgb(colour));
        nvgFill(vg);
    }

    Log& log_;
    std::string name_;
};

class ViewTest : public ::testing::Test {
protected:
    // The view holds the widget and the test gets a reference for setting it up. resetView empties
    // the view, so probes have to be added again after it.
    Probe& add(std::string name, Rect area) { return view.add<Probe>(area, log, std::move(name)); }

    // A value field at the top left with an edit under way.
    Probe& editedField(EditOptions options = {}) {
        Probe& field = add("field", {0, 0, 100, 20});
        // Has to be set before the double click, which is when the view asks whether the widget
        // wants an edit.
        field.editable = true;
        field.options = options;
        view.pointerDown({10, 10}, false, true);
        return field;
    }

    // Declared before the view so that it is destroyed after it: the probes in the view refer to
    // it.
    Log log;
    View view{{528, 640}};
};

// The two probes share the square from 50 to 100. The one added later lies on top.
TEST_F(ViewTest, HitTestsSearchFromTheTopAndSkipWhatTheyIgnore) {
    Probe& knob = add("knob", {0, 0, 100, 100});
    Probe& over = add("over", {50, 50, 100, 100});
    EXPECT_EQ(view.hitTest({60, 60}), &over);
    // One unit left of the upper probe, which starts at 50.
    EXPECT_EQ(view.hitTest({49, 60}), &knob);
    EXPECT_EQ(view.hitTest({150, 60}), nullptr); // right edge is outside

    view.pointerDown({60, 60}, false, false);
    view.pointerUp();
    EXPECT_EQ(log, (Log{"over down", "over up"}));

    // A widget that takes no clicks is looked through, so the same point now reaches the knob
    // beneath.
    over.interactive = false;
    log.clear();
    view.pointerDown({60, 60}, true, false);
    EXPECT_EQ(log, Log{"knob down fine"});

    // Help looks through widgets without help, interactive or not.
    over.hasHelp = true;
    EXPECT_EQ(view.helpAt({60, 60}), &over);
    over.hasHelp = false;
    EXPECT_EQ(view.helpAt({60, 60}), nullptr);
    knob.hasHelp = true;
    EXPECT_EQ(view.helpAt({60, 60}), &knob);
}

TEST_F(ViewTest, APressBelongsToOneWidgetUntilRelease) {
    Probe& left = add("left", {0, 0, 50, 50});
    Probe& right = add("right", {50, 0, 50, 50});
    view.pointerMove({10, 10}, false);
    view.pointerDown({10, 10}, false, false);
    // Over the right widget, but the press began on the left one, so this arrives there as a drag
    // and the right one hears nothing.
    view.pointerMove({70, 10}, false);
    // Leaving the window during a press changes nothing either: the left widget stays pressed and
    // hovered.
    view.pointerOut();
    EXPECT_TRUE(left.pressed);
    EXPECT_TRUE(left.hovered);
    EXPECT_FALSE(right.hovered);

    view.pointerUp();
    EXPECT_FALSE(left.pressed);
    // With the press over, the same position now counts as a hover of the right widget.
    view.pointerMove({70, 10}, false);
    EXPECT_FALSE(left.hovered);
    EXPECT_TRUE(right.hovered);
    view.pointerOut();
    EXPECT_FALSE(right.hovered);
    EXPECT_EQ(log, (Log{"left hover", "left down", "left drag", "left up", "right hover"}));
}

TEST_F(ViewTest, DoubleClickStartsAnEditOnlyWhereTheWidgetWantsOne) {
    Probe& plain = add("plain", {0, 40, 100, 20});
    Probe& field = editedField();
    EXPECT_TRUE(view.editing());
    EXPECT_EQ(view.editedWidget(), &field);
    // The widget is lent the view's own buffer rather than a copy, so it sees the text as it is
    // typed.
    EXPECT_EQ(field.editBuffer, &view.editTextBuffer());
    EXPECT_EQ(*field.editBuffer, "-12.0");
    // The double click that starts an edit is neither a press nor a doubleClick call for the
    // widget.
    EXPECT_FALSE(field.pressed);
    EXPECT_TRUE(log.empty());

    view.key(KeyCommand::Enter);
    // Without an edit to start, the widget gets doubleClick in place of pointerDown and is pressed
    // like after a normal click.
    view.pointerDown({10, 50}, false, true);
    EXPECT_TRUE(plain.pressed);
    EXPECT_EQ(log, (Log{"field commit -12.0", "plain double"}));
}

// One input applied to a fresh edit holding "-12.0", and the text it should leave. The options
// read as length limit, whether a comma becomes a point, and whether newlines are allowed.
struct TypingCase {
    const char* what;
    std::function<void(View&)> input;
    EditOptions options;
    std::string expected;
};

TEST_F(ViewTest, TypingFollowsTheEditRules) {
    // Both helpers capture by value, since the returned function runs long after their parameters
    // are gone.
    const auto typed = [](std::string text) { return [text](View& v) { v.text(text); }; };
    const auto pressed = [](std::vector<KeyCommand> keys) {
        return [keys](View& v) {
            for (KeyCommand key : keys)
                v.key(key);
        };
    };
    // The first accepted character replaces the initial text and later ones append. Dropped bytes
    // do not count towards the limit: the paste loses its tab, turns the comma into a point and is
    // cut after 16 characters, at "0.25dB and a muc".
    const TypingCase cases[] = {
        {"the first character replaces the initial text", typed("3"), {}, "3"},
        {"a comma is stored as a point", typed("-1,5"), {}, "-1.5"},
        {"a comma stays where the edit keeps it", typed("1,5"), {16, false, false}, "1,5"},
        {"Backspace as the first key empties the text", pressed({KeyCommand::Backspace}), {}, ""},
        {"later Backspaces remove one byte each",
         [](View& v) {
             // The 1 replaces "-12.0", 2 and 3 append, and one Backspace leaves "12".
             v.text("123");
             v.key(KeyCommand::Backspace);
         },
         {},
         "12"},
        {"Backspace on an empty text does nothing", pressed({KeyCommand::Backspace, KeyCommand::Backspace}), {}, ""},
        {"the 17th character is dropped", typed("12345678901234567"), {}, "1234567890123456"},
        {"the limit is the edit's own", typed("12345"), {3, true, false}, "123"},
        {"unprintable bytes are dropped and replace nothing", typed("\x01\t\x7f\xc3"), {}, "-12.0"},
        {"a newline is dropped unless the edit allows it", typed("a\nb"), {}, "ab"},
        {"a newline is kept where allowed", typed("a\nb"), {16, true, true}, "a\nb"},
        {"Up and Down leave the text alone", pressed({KeyCommand::Up, KeyCommand::Down}), {}, "-12.0"},
        {"a paste is filtered and limited like typing",
         [](View& v) { v.pasteIntoEdit("0,25\tdB and a much longer tail of forty"); },
         {},
         "0.25dB and a muc"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own log and view, so no edit carries over. The log comes first
        // because the probe in the view refers to it.
        Log caseLog;
        View caseView({528, 640});
        // The type is spelled out because add forwards its arguments, and a bare braced list has
        // no type to deduce.
        Probe& field = caseView.add<Probe>(Rect{0, 0, 100, 20}, caseLog, "field");
        field.editable = true;
        field.options = c.options;
        caseView.pointerDown({10, 10}, false, true);
        c.input(caseView);
        EXPECT_EQ(caseView.editTextBuffer(), c.expected);
        // None of these inputs may end the edit, not even a Backspace on an empty text.
        EXPECT_TRUE(caseView.editing());
    }
}

TEST_F(ViewTest, AnEditEndsByCommitOrCancel) {
    struct Ending {
        const char* what;
        std::function<void(View&)> end;
        bool commits;
    };
    const Ending endings[] = {
        {"Enter", [](View& v) { v.key(KeyCommand::Enter); }, true},
        {"Tab", [](View& v) { v.key(KeyCommand::Tab); }, true},
        {"Escape", [](View& v) { v.key(KeyCommand::Escape); }, false},
        {"focus lost with commit", [](View& v) { v.focusOut(true); }, true},
        {"focus lost without commit", [](View& v) { v.focusOut(false); }, false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        log.clear();
        Probe& field = editedField();
        // Replaces the initial text, so a commit of 7 shows that the typed text was handed over
        // and not the old one.
        view.text("7");
        ending.end(view);
        EXPECT_FALSE(view.editing());
        EXPECT_EQ(field.editBuffer, nullptr);
        EXPECT_EQ(log, ending.commits ? Log{"field commit 7"} : Log{});
        // Removes this round's field; the next round adds a new one at the same place. It comes
        // after the checks because they still use the field.
        view.resetView(view.size());
    }
}

TEST_F(ViewTest, AClickDuringAnEditStaysInItOrOnlyCommitsIt) {
    Probe& other = add("other", {0, 40, 100, 20});
    Probe& field = editedField();
    view.text("5");

    view.pointerDown({10, 10}, false, false); // where the field wants the edit
    EXPECT_TRUE(view.editing());
    EXPECT_TRUE(log.empty());

    // This click lands on the other widget but is spent on ending the edit: that widget gets
    // neither a press nor a release.
    view.pointerDown({10, 50}, false, false);
    view.pointerUp();
    EXPECT_FALSE(view.editing());
    EXPECT_FALSE(other.pressed);
    EXPECT_EQ(log, Log{"field commit 5"});

    // On the edited widget but where it does not take the edit: commit too.
    log.clear();
    // Starts an edit without a double click, again from "-12.0".
    view.beginTextEdit(field);
    // Changed after the edit has begun, so the click below hits the edited widget at a point it no
    // longer accepts.
    field.editable = false;
    view.pointerDown({10, 10}, false, false);
    EXPECT_EQ(log, Log{"field commit -12.0"});
}

TEST_F(ViewTest, KeysGoToTheFirstKeyTakerExceptThoseAnEditUses) {
    add("plain", {0, 100, 10, 10});
    Probe& taker = add("taker", {0, 200, 10, 10});
    view.key(KeyCommand::Enter); // nobody takes keys: dropped
    EXPECT_EQ(view.keyTaker(), nullptr);
    taker.keys = true;
    // Also takes keys but was added later, so it never gets one.
    add("second", {0, 300, 10, 10}).keys = true;
    EXPECT_EQ(view.keyTaker(), &taker);

    view.key(KeyCommand::Escape);
    // The edit leaves Up and Down to the key taker and keeps Enter for itself, to commit.
    editedField();
    view.key(KeyCommand::Up);
    view.key(KeyCommand::Down);
    view.key(KeyCommand::Enter);
    // 2, 4 and 5 are the numbers of Escape, Up and Down. This Escape came before the edit, which
    // would have used it to cancel.
    EXPECT_EQ(log, (Log{"taker key 2", "taker key 4", "taker key 5", "field commit -12.0"}));
}

TEST_F(ViewTest, HelpOverlayLetsClicksThroughOnlyToControlsWithoutHelp) {
    struct Click {
        const char* what;
        Point pos;
        Log calls;
        bool stillShown;
    };
    // Of these clicks only the one on empty space closes the overlay, and only the control without
    // help hears its click.
    const Click clicks[] = {
        {"a control with help", {10, 10}, {}, true},
        {"a control without help", {10, 110}, {"plain down", "plain up"}, true},
        {"a display with help that takes no clicks", {10, 210}, {}, true},
        {"empty space", {300, 300}, {}, false},
    };
    add("knob", {0, 0, 100, 100}).hasHelp = true;
    add("plain", {0, 100, 100, 100});
    Probe& display = add("display", {0, 200, 100, 100});
    display.hasHelp = true;
    display.interactive = false;
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.what);
        log.clear();
        // Shown anew for each click, so that no case depends on whether the one before closed it.
        view.setHelpShown(true);
        view.pointerDown(click.pos, false, false);
        view.pointerUp();
        EXPECT_EQ(log, click.calls);
        EXPECT_EQ(view.helpShown(), click.stillShown);
    }
}

TEST_F(ViewTest, HelpTargetFollowsThePointerOverWidgetsWithHelp) {
    Probe& knob = add("knob", {0, 0, 100, 100});
    knob.hasHelp = true;
    add("plain", {0, 100, 100, 100});
    view.pointerMove({10, 10}, false);
    EXPECT_EQ(view.helpTarget(), nullptr); // only while shown

    view.setHelpShown(true);
    // The same position as before: the target is worked out on a move, so the pointer has to
    // report again once the overlay is shown.
    view.pointerMove({10, 10}, false);
    EXPECT_EQ(view.helpTarget(), &knob);
    view.pointerMove({10, 110}, false);
    EXPECT_EQ(view.helpTarget(), nullptr);

    view.pointerMove({10, 10}, false);
    // Swallowed while help is shown. The log holds a single wheel call, from the turn after
    // closeHelp, whereas hovers arrive all along.
    view.wheel({10, 10}, 1, false);
    view.closeHelp();
    EXPECT_EQ(view.helpTarget(), nullptr);
    view.wheel({10, 10}, 1, false);
    EXPECT_EQ(log, (Log{"knob hover", "knob hover", "plain hover", "knob hover", "knob wheel"}));
}

TEST_F(ViewTest, OpeningAMenuEndsWhatIsUnderWay) {
    Probe& knob = add("knob", {0, 40, 100, 100});
    knob.param = 7;
    editedField();
    view.text("3");
    // Even a menu with nothing to show commits the edit under way.
    view.openMenu({}, {10, 10});
    EXPECT_FALSE(view.menuOpen()); // an empty list shows nothing

    view.pointerMove({10, 50}, false);
    view.pointerDown({10, 50}, false, false);
    EXPECT_EQ(view.paramAt({10, 50}), 7u);
    MenuItems items;
    items.push_back(MenuItem::actionItem("Reset", [] {}));
    // Opening the menu ends the press and the hover, so the knob is not left held down while the
    // menu takes the input.
    view.openMenu(std::move(items), {10, 50});
    EXPECT_TRUE(view.menuOpen());
    EXPECT_FALSE(knob.pressed);
    EXPECT_FALSE(knob.hovered);

    // While the menu is open the widgets see neither moves nor the wheel.
    view.pointerMove({20, 60}, false);
    view.wheel({20, 60}, 1, false);
    // The press has already ended, so this release must not add a second "knob up" to the log.
    view.pointerUp();
    EXPECT_EQ(log, (Log{"field commit 3", "knob hover", "knob down", "knob up"}));
}

TEST_F(ViewTest, AChosenMenuActionRunsOnceTheMenuIsGone) {
    bool ranWithMenuClosed = false;
    MenuItems items;
    // The last argument makes this entry disabled.
    items.push_back(MenuItem::actionItem(
        "Off", [] {}, false));
    // Notes whether the menu was already closed when the action ran, which lets an action open a
    // menu of its own.
    items.push_back(MenuItem::actionItem("Reset", [&] { ranWithMenuClosed = !view.menuOpen(); }));
    view.openMenu(std::move(items), {100, 100});
    // Rows have no place until the levels are laid out. A fixed text width of 50 stands in for
    // measuring, so no canvas is needed.
    view.menu()->placeLevels(view.size(), [](const MenuItem&) { return 50.0f; });
    // Rects are copied out because the menu is gone after the choice.
    const Rect disabled = view.menu()->levels()[0].rows[0];
    const Rect reset = view.menu()->levels()[0].rows[1];

    // A click on a disabled row neither runs anything nor closes the menu.
    view.pointerDown({disabled.x + 10, disabled.y + 10}, false, false);
    EXPECT_TRUE(view.menuOpen());
    view.pointerDown({reset.x + 10, reset.y + 10}, false, false);
    EXPECT_FALSE(view.menuOpen());
    EXPECT_TRUE(ranWithMenuClosed);
}

TEST_F(ViewTest, ResetKeepsTheHelpOverlayAndHandsFramebuffersOutInBuildOrder) {
    // Both references are compared after the reset and after a third framebuffer is made, so the
    // view must keep the objects in place.
    kit::ui::Framebuffer& first = view.framebuffer();
    kit::ui::Framebuffer& second = view.framebuffer();
    Probe& knob = add("knob", {0, 100, 100, 100});
    knob.hasHelp = true;
    view.setHelpShown(true);
    view.pointerMove({10, 110}, false);
    editedField();
    MenuItems items;
    items.push_back(MenuItem::separator());

    view.resetView({600, 700});
    // The edit is committed while its widget still exists, before the view is emptied.
    EXPECT_EQ(log, (Log{"knob hover", "field commit -12.0"}));
    EXPECT_TRUE(view.widgets().empty());
    EXPECT_FALSE(view.editing());
    EXPECT_TRUE(view.helpShown());
    // The overlay stays but its target was one of the removed widgets, so it must not be kept.
    EXPECT_EQ(view.helpTarget(), nullptr);
    EXPECT_FLOAT_EQ(view.size().x, 600);
    EXPECT_FLOAT_EQ(view.size().y, 700);

    // A reset starts handing out from the beginning, so a rebuild that asks in the same order gets
    // the same objects. The third request goes beyond them and gets a new one.
    EXPECT_EQ(&view.framebuffer(), &first);
    EXPECT_EQ(&view.framebuffer(), &second);
    kit::ui::Framebuffer& third = view.framebuffer();
    EXPECT_NE(&third, &first);
    EXPECT_NE(&third, &second);

    view.openMenu(std::move(items), {0, 0});
    view.resetView(view.size());
    EXPECT_FALSE(view.menuOpen());
}

TEST_F(ViewTest, AnimatesWhileAnyWidgetDoes) {
    add("still", {0, 0, 10, 10});
    Probe& moving = add("moving", {0, 20, 10, 10});
    EXPECT_FALSE(view.isAnimating());
    moving.animating = true;
    EXPECT_TRUE(view.isAnimating());
}

TEST_F(ViewTest, DrawsBackgroundThenEachWidgetInItsOwnStateThenTheMenu) {
    kittest::RecordingCanvas canvas;
    add("first", {0, 0, 100, 100});
    add("second", {200, 0, 100, 100});
    MenuItems items;
    items.push_back(MenuItem::actionItem("Reset", [] {}));
    view.openMenu(std::move(items), {300, 300});

    view.draw(canvas.vg(), 1.0 / 60);
    const auto fills = canvas.fills();
    // At least four, because the menu may add fills of its own after its box.
    ASSERT_GE(fills.size(), 4u);
    EXPECT_EQ(fills[0].rgb(), 0x121110u);
    EXPECT_FLOAT_EQ(fills[0].bounds.w, 528);
    EXPECT_FLOAT_EQ(fills[0].bounds.h, 640);
    EXPECT_FLOAT_EQ(fills[1].alpha(), 0.25f);
    EXPECT_FLOAT_EQ(fills[2].alpha(), 0.25f); // not 0.25 of 0.25: each widget draws in a saved state
    EXPECT_FLOAT_EQ(fills[2].bounds.x, 200);
    EXPECT_EQ(fills[3].rgb(), 0x050505u); // the menu box, on top of everything
    // Full alpha also shows that the probes' 0.25 did not reach the menu.
    EXPECT_FLOAT_EQ(fills[3].alpha(), 1);
    EXPECT_EQ(log, (Log{"first animate", "second animate"}));
}

// Each fill as "colour at x" (the probes' colours named), in drawing order.
std::vector<std::string> drawn(const kittest::RecordingCanvas& canvas) {
    std::vector<std::string> names;
    // Anything that is neither a probe's colour nor the background counts as "other"; in these
    // tests that is the menu.
    for (const auto& fill : canvas.fills()) {
        const std::uint32_t colour = fill.rgb();
        const std::string what = colour == Probe::plainColour     ? "plain"
                                 : colour == Probe::backingColour ? "backing"
                                 : colour == Probe::liveColour    ? "live"
                                 : colour == 0x121110u            ? "background"
                                                                  : "other";
        // Cast to int so that a name reads "live 20" and not "live 20.000000".
        names.push_back(what + " " + std::to_string(static_cast<int>(fill.bounds.x)));
    }
    return names;
}

TEST_F(ViewTest, InLayersWhatLiesOverTheLiveDisplayMovesWithItAndTheRestHoldsStill) {
    kittest::RecordingCanvas canvas;
    add("panel", {0, 0, 200, 200});
    // It spans 20 to 70. The probe at 60 overlaps it and so moves; the one at 80 overlaps only
    // that probe, yet must move too, or it would end up beneath it.
    add("display", {20, 20, 50, 50}).live = true;
    add("over", {60, 60, 30, 30});   // over the display
    add("onOver", {80, 80, 30, 30}); // over what lies over it
    add("beside", {300, 0, 50, 50});
    EXPECT_TRUE(view.hasLiveWidgets());
    EXPECT_TRUE(view.animateLayers(1.0 / 60)) << "the first frame draws the still layer";

    view.drawStill(canvas.vg());
    // The live display is split: its backing holds still with the panel below it, and its live
    // part is drawn with the moving layer.
    EXPECT_EQ(drawn(canvas), (std::vector<std::string>{"background 0", "plain 0", "backing 20", "plain 300"}));
    canvas.clear();
    view.drawMoving(canvas.vg());
    EXPECT_EQ(drawn(canvas), (std::vector<std::string>{"live 20", "plain 60", "plain 80"}));
    // The widget being drawn in a saved state, an alpha it sets stays with it.
    EXPECT_FLOAT_EQ(canvas.fills()[2].alpha(), 0.25f);
    // A frame that keeps the still layer needs to show only the moving one, edges' reach included.
    const auto sides = [](Rect area) { return std::vector{area.x, area.y, area.w, area.h}; };
    // The moving widgets together span 20 to 110, and 2 units are added on every side: 18 to 112,
    // which is 94.
    EXPECT_EQ(sides(view.movingArea()), (std::vector<float>{18, 18, 94, 94}));

    // A menu, drawn over everything, moves too.
    MenuItems items;
    items.push_back(MenuItem::actionItem("Reset", [] {}));
    view.openMenu(std::move(items), {400, 400});
    // Has to run again after the menu opens, before the layers are drawn.
    view.animateLayers(1.0 / 60);
    const auto menuDrawn = [&canvas] {
        return std::ranges::any_of(drawn(canvas), [](const std::string& fill) { return fill.starts_with("other"); });
    };
    canvas.clear();
    view.drawStill(canvas.vg());
    EXPECT_FALSE(menuDrawn());
    canvas.clear();
    view.drawMoving(canvas.vg());
    EXPECT_TRUE(menuDrawn());
    // With a menu open the moving area is the whole view.
    EXPECT_EQ(sides(view.movingArea()), (std::vector<float>{0, 0, 528, 640}));
}

TEST_F(ViewTest, TheStillLayerChangesWhenAStillWidgetAnimatesOrTheLayersChange) {
    Probe& panel = add("panel", {0, 0, 200, 200});
    Probe& display = add("display", {20, 20, 50, 50});
    display.live = true;
    Probe& beside = add("beside", {300, 0, 50, 50});
    // Takes up the first frame, which reports a change whatever the widgets do.
    view.animateLayers(1.0 / 60);
    log.clear();
    EXPECT_FALSE(view.animateLayers(1.0 / 60));
    // Widgets in both layers are animated on every frame, even when the still layer is kept.
    EXPECT_EQ(log, (Log{"panel animate", "display animate", "beside animate"}));

    display.animating = true;
    EXPECT_FALSE(view.animateLayers(1.0 / 60)) << "the live display moves in its own layer";
    // The panel lies beneath the display and belongs to the still layer, so its animation does
    // need that layer redrawn.
    panel.animating = true;
    EXPECT_TRUE(view.animateLayers(1.0 / 60));
    panel.animating = false;

    // Now spans 60 to 110 and overlaps the display's 20 to 70, so it changes layers. That is
    // reported once; the next frame finds the layers unchanged.
    beside.bounds = {60, 0, 50, 50}; // now over the display
    EXPECT_TRUE(view.animateLayers(1.0 / 60));
    EXPECT_FALSE(view.animateLayers(1.0 / 60));
    add("added", {400, 400, 10, 10});
    EXPECT_TRUE(view.animateLayers(1.0 / 60));

    // The live display goes with the other widgets, so the view no longer has a reason to draw in
    // layers.
    view.resetView(view.size());
    add("plain", {0, 0, 10, 10});
    EXPECT_FALSE(view.hasLiveWidgets());
}

} // namespace
