/*
 * Formats one window's frame measurements as a line of text and writes it out only when the
 * single-shot variable is set.
 */
#include "kit/capture/StatisticsLine.h"

#include "kit/capture/Capture.h"
#include "kit/core/NumberText.h"

#include <cstdio>

namespace kit::capture {

std::string statisticsLine(const FrameStatistics& statistics) {
    std::string line = "   frames: ";
    line.append(std::to_string(statistics.busiestSecond)).append(" in the busiest second, a frame every ");
    line.append(std::to_string(statistics.frameDivisor)).append(" tick(s), ");
    // Seconds become milliseconds with two decimals: 0.00312 gives 3.12.
    line.append(formatFixed(statistics.averageFrameSeconds * 1000.0, 2)).append(" ms each\n");
    return line;
}

void printStatistics(const FrameStatistics& statistics) {
    if (!readVariable(variable::shot))
        return;
    // fputs adds no newline; the line brings its own.
    std::fputs(statisticsLine(statistics).c_str(), stdout);
    std::fflush(stdout);
}

} // namespace kit::capture
