/*
 * Checks the capture statistics text under the comma-locale fixture, where 0.0071249 seconds must
 * still appear as 7.12 ms.
 */
#include "kit/capture/StatisticsLine.h"
#include "tests/host/CommaLocale.h"

#include <gtest/gtest.h>

namespace {

using StatisticsLineTest = testhost::CommaLocaleTest;

TEST_F(StatisticsLineTest, ReportsTheBusiestSecondTheDivisorAndMillisecondsWithADecimalPoint) {
    EXPECT_EQ(kit::capture::statisticsLine({61, 2, 0.0071249}),
              "   frames: 61 in the busiest second, a frame every 2 tick(s), 7.12 ms each\n");
}

} // namespace
