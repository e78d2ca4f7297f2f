#pragma once

#include <chrono>
#include <ostream>

namespace render {

// A one-line progress bar for renders long enough to wait for: it appears only once a
// render has run for a second, and is redrawn at most ten times a second.
class Progress {
public:
    // Shown only when the stream is a terminal: a bar in a log file is noise.
    Progress(std::ostream& terminal, bool shown);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress(); // clears the bar

    void update(double share);

private:
    using Clock = std::chrono::steady_clock;

    std::ostream& terminal_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
};

} // namespace render
