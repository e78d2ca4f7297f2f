#include "kit/capture/StatisticsLine.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(StatisticsLineTest, ReportsTheBusiestSecondTheDivisorAndMillisecondsWithADecimalPoint) {
    // A host may run under a comma-decimal locale (scripts/setup.sh provides one); the line keeps its point.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(kit::capture::statisticsLine({61, 2, 0.0071249}),
              "   frames: 61 in the busiest second, a frame every 2 tick(s), 7.12 ms each\n");
    std::setlocale(LC_ALL, "C");
}

} // namespace
