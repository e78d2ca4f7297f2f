// Broken preconditions stop a build that checks them, where they broke;
// Release builds compile the checks out.
#include "kit/check/Precondition.h"
#include "kit/core/ChangeRing.h"
#include "kit/core/ParamStore.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

// Checks that reading a ParamStore beyond its table and pushing to a ChangeRing from a second
// thread each end the process.
const std::array<kit::ParamInfo, 1> oneParam{{{.id = 7, .key = "gain", .name = "Gain"}}};

class PreconditionDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kit::checkPreconditions)
            GTEST_SKIP() << "this build compiles the checks out";
    }
};

TEST_F(PreconditionDeathTest, AValueIsReadOnlyAtAPositionOfTheTable) {
    // valueAt takes a position, not an id: 0 is valid here, 1 is past the end.
    const kit::ParamStore store(oneParam);
    EXPECT_EQ(store.valueAt(0), 0.0);
    EXPECT_DEATH(store.valueAt(1), "");
}

TEST_F(PreconditionDeathTest, TheChangeRingTakesChangesFromOneThread) {
    // The join lets the second thread's push run before the statement ends.
    EXPECT_DEATH(
        {
            kit::ChangeRing ring;
            ring.push({});
            std::thread([&ring] { ring.push({}); }).join();
        },
        "");
}

} // namespace
