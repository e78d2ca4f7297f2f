/*
 * Keeps a one-line progress bar on a terminal by returning to the start of the line and writing
 * over it, and blanks that line on destruction if a bar was drawn.
 */
#include "tools/render/Progress.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr auto firstDrawAfter = std::chrono::seconds(1);
constexpr auto redrawEvery = std::chrono::milliseconds(100);
constexpr int barWidth = 40;

// "[##########          ]  50%"
std::string progressBarText(double share) {
    const double clamped = std::clamp(share, 0.0, 1.0);
    // The clamp keeps the repeat counts below from going negative. A share of 0.5 gives
    // lround(20.0) = 20 filled cells and 20 blanks.
    const auto filled = static_cast<std::size_t>(std::lround(clamped * barWidth));
    const std::string percent = std::to_string(std::lround(clamped * 100.0));
    // Appended, not concatenated: GCC 12 at -O3 warns falsely about a chain of operator+.
    std::string text = "[";
    text.append(filled, '#').append(barWidth - filled, ' ').append("] ");
    text.append(3 - percent.size(), ' ').append(percent).append("%");
    return text;
}

} // namespace

Progress::Progress(std::ostream& terminal, bool shown) : terminal_(terminal), shown_(shown) {}

Progress::~Progress() {
    if (drawn_) {
        // The 10 extra blanks cover "rendering " in front of the bar.
        terminal_ << "\r" << std::string(progressBarText(1.0).size() + 10, ' ') << "\r" << std::flush;
    }
}

void Progress::update(double share) {
    const Clock::time_point now = Clock::now();
    if (!shown_ || now - start_ < firstDrawAfter || now - lastDrawn_ < redrawEvery) {
        return;
    }
    terminal_ << "\rrendering " << progressBarText(share) << std::flush;
    drawn_ = true;
    lastDrawn_ = now;
}

} // namespace render
