/*
 * Walks an undo history back and forth with numbered snapshots and reads the number back to see
 * which step came out. It also covers the two limits on stored steps, a count of 64 and a byte
 * budget.
 */
#include "kit/state/History.h"

#include <gtest/gtest.h>

#include <string>

namespace {

kit::Snapshot step(int n) {
    return {"kit-state 1\nv=" + std::to_string(n) + "\n", {}, "p" + std::to_string(n)};
}

std::string valueOf(const kit::Snapshot& s) {
    // Keeps the line break, hence "2\n" in the expectations.
    return s.state.substr(s.state.find('=') + 1);
}

TEST(History, UndoAndRedoWalkTheSteps) {
    kit::History history;
    history.push(step(1));
    history.push(step(2));
    // The current state goes in and waits for redo, which is why step 3 comes back from takeRedo
    // below.
    auto back = history.takeUndo(step(3));
    ASSERT_TRUE(back);
    EXPECT_EQ(valueOf(*back), "2\n");
    auto forward = history.takeRedo(*back);
    ASSERT_TRUE(forward);
    EXPECT_EQ(valueOf(*forward), "3\n");
    EXPECT_EQ(history.undoSteps(), 2u);
    EXPECT_FALSE(history.takeRedo(step(9)));
}

TEST(History, NewStepEmptiesRedo) {
    kit::History history;
    history.push(step(1));
    ASSERT_TRUE(history.takeUndo(step(2)));
    EXPECT_EQ(history.redoSteps(), 1u);
    history.push(step(3));
    EXPECT_EQ(history.redoSteps(), 0u);
}

TEST(History, KeepsTheNewest64Steps) {
    kit::History history;
    for (int n = 1; n <= 65; ++n)
        history.push(step(n));
    EXPECT_EQ(history.undoSteps(), 64u);
    // Step 1 fell out at the 65th push, so the 64th undo ends on step 2.
    std::optional<kit::Snapshot> oldest;
    for (int n = 0; n < 64; ++n)
        oldest = history.takeUndo(step(100));
    EXPECT_EQ(valueOf(*oldest), "2\n");
    EXPECT_FALSE(history.takeUndo(step(100)));
}

TEST(History, BudgetCountsSharedTextsOnceAndKeepsTheNewest) {
    const auto big = std::make_shared<const std::string>(1000, 'x');
    auto withText = [&](int n, std::shared_ptr<const std::string> value) {
        kit::Snapshot s = step(n);
        s.texts.push_back({"blob", std::move(value)});
        return s;
    };
    kit::History history(2500);
    for (int n = 0; n < 10; ++n)
        history.push(withText(n, big)); // one shared value: its bytes count once
    EXPECT_EQ(history.undoSteps(), 10u);
    // The three texts come to 3000 bytes, over the 2500 allowed, so the steps sharing the first
    // text have to go.
    history.push(withText(10, std::make_shared<const std::string>(1000, 'y')));
    history.push(withText(11, std::make_shared<const std::string>(1000, 'z')));
    EXPECT_LE(history.cost(), 2500u);
    EXPECT_EQ(valueOf(*history.newest()), "11\n");

    kit::History tiny(1);
    tiny.push(withText(1, big));
    tiny.push(withText(2, big));
    EXPECT_EQ(tiny.undoSteps(), 1u); // the newest stays whatever it costs
}

} // namespace
