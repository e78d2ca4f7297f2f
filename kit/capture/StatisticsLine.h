#pragma once

#include <string>

namespace kit::capture {

// What one editor window measured about its frames.
struct FrameStatistics {
    int busiestSecond = 0;
    int frameDivisor = 1;
    double averageFrameSeconds = 0.0;
};

// "   frames: 60 in the busiest second, a frame every 1 tick(s), 3.12 ms each"
// and a newline, with a decimal point whatever the process locale.
std::string statisticsLine(const FrameStatistics& statistics);

// Prints the line to standard output, flushed, when KIT_SHOT is set: the
// only text the system ever prints.
void printStatistics(const FrameStatistics& statistics);

} // namespace kit::capture
