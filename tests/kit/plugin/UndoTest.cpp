// Undo and redo of editor changes, through the plug-in's change bracket.
#include "tests/host/TestHost.h"
#include "tests/kit/plugin/RecordingPlugin.h"

#include <gtest/gtest.h>

namespace {

using kittest::RecordingPlugin;

// Drives the plug-in the way an editor would, without a window. Each test starts from the defaults
// of recordingParams, gain -12, shape 0 and amount 50, which are the values that undo falls back
// to.
class UndoTest : public ::testing::Test {
protected:
    // A press-drag-release on a control: the window opens a change at the press.
    void drag(std::uint32_t id, std::initializer_list<double> values) {
        plugin.beginChange();
        plugin.beginEdit(id);
        for (const double v : values)
            plugin.setParam(id, v);
        plugin.endEdit(id);
        plugin.finishChange();
    }
    double gain() const { return plugin.params().get(0); }

    testhost::TestHost host;
    RecordingPlugin plugin{host.clapHost()};
};

TEST_F(UndoTest, ADragIsOneStepAndAnEmptyClickNone) {
    drag(0, {-11, -10, -9, -3});
    EXPECT_EQ(plugin.history().undoSteps(), 1u);
    // The gain is already -3, so this drag ends where it began and adds no step. Neither does the
    // bracket below with no edit in it.
    drag(0, {-3});
    plugin.beginChange();
    plugin.finishChange();
    EXPECT_EQ(plugin.history().undoSteps(), 1u);
    plugin.undo();
    EXPECT_EQ(gain(), -12);
    // Undo changes values behind the host's back, so the host is told to read them again.
    EXPECT_EQ(host.paramRescans.back(), CLAP_PARAM_RESCAN_VALUES);
    plugin.redo();
    EXPECT_EQ(gain(), -3);
}

TEST_F(UndoTest, UndoAndRedoRestoreThePresetName) {
    ASSERT_TRUE(plugin.loadState("kit-state 1\ntext.kit.preset=Pump\n"));
    drag(2, {80});
    ASSERT_TRUE(plugin.loadState("kit-state 1\ngain=-12\ntext.kit.preset=Other\n"));
    EXPECT_EQ(plugin.history().undoSteps(), 0u); // a restored project starts a new history
    plugin.undo();
    EXPECT_EQ(plugin.presetName(), "Other");
    drag(2, {10});
    // A state that names no parameter leaves the values alone too: amount is still 10 when the
    // next drag starts, and undoing the 20 goes back to it.
    ASSERT_TRUE(plugin.loadState("kit-state 1\n")); // keeps the preset name
    drag(2, {20});
    plugin.undo();
    EXPECT_EQ(plugin.params().get(2), 10);
    EXPECT_EQ(plugin.presetName(), "Other");
    plugin.redo();
    EXPECT_EQ(plugin.params().get(2), 20);
}

TEST_F(UndoTest, NewStepAfterUndoEmptiesRedo) {
    drag(0, {-6});
    plugin.undo();
    drag(0, {-7});
    // The drag to -7 has discarded the undone -6, so this redo finds nothing and the gain stays.
    plugin.redo();
    EXPECT_EQ(gain(), -7);
}

TEST_F(UndoTest, KeepsSixtyFourSteps) {
    // The 65 drags are one more than the history holds, so the oldest, from 50 to 1, drops out.
    // The 64 undos left end at 1, and the remaining 6 of the 70 do nothing.
    for (int n = 1; n <= 65; ++n)
        drag(2, {static_cast<double>(n)});
    for (int n = 0; n < 70; ++n)
        plugin.undo();
    EXPECT_EQ(plugin.params().get(2), 1); // the first step can no longer be undone
}

TEST_F(UndoTest, UndoDuringADragCancelsItsStep) {
    plugin.beginChange();
    plugin.beginEdit(0);
    plugin.setParam(0, -1);
    // Called with the change still open. The value set afterwards stays in force, but closing the
    // bracket records no step for it.
    plugin.undo();
    plugin.setParam(0, -2);
    plugin.endEdit(0);
    plugin.finishChange();
    EXPECT_EQ(plugin.history().undoSteps(), 0u);
    EXPECT_EQ(gain(), -2);
}

TEST_F(UndoTest, HostChangesJoinTheNextStep) {
    // The drag's step starts from values that already include this one, so undoing the drag leaves
    // shape at 2.
    plugin.params().set(1, 2); // automation, outside any change
    drag(0, {-5});
    plugin.undo();
    EXPECT_EQ(gain(), -12);
    EXPECT_EQ(plugin.params().get(1), 2);
}

TEST_F(UndoTest, TypedValuesAndMenuResetsAreSteps) {
    ASSERT_TRUE(plugin.setParamFromText(2, "75"));
    // The first menu entry resets amount from 75 to its default of 50. Together with the typed
    // value that makes two steps, and the undo at the end takes back the reset alone.
    plugin.paramMenu(2).at(0).action();
    EXPECT_EQ(plugin.history().undoSteps(), 2u);
    plugin.paramMenu(2).at(0).action(); // already at the default: no step
    EXPECT_EQ(plugin.history().undoSteps(), 2u);
    plugin.undo();
    EXPECT_EQ(plugin.params().get(2), 75);
}

TEST_F(UndoTest, EditorValuesAreNotUndone) {
    drag(0, {-4});
    // Zoom and stage settings change after the drag's step was recorded, and undo must not carry
    // them back with the gain.
    plugin.setZoom(2.0);
    plugin.stageSettings().glow = 1.0f;
    plugin.stageSettings().trails = 0.7f;
    plugin.undo();
    EXPECT_EQ(plugin.zoom(), 2.0);
    EXPECT_EQ(plugin.stageSettings().glow, 1.0f);
}

} // namespace
