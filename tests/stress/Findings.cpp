#include "tests/stress/Findings.h"

#include <cstdio>

namespace stress {

namespace {

// One wrong protocol step tends to repeat at every sample after it.
constexpr std::size_t mostShown = 20;

} // namespace

void Findings::fault(std::int64_t nowMs, const std::string& text) {
    if (++count_ > mostShown)
        return;
    char when[32];
    std::snprintf(when, sizeof when, "at %.3f s: ", static_cast<double>(nowMs - originMs_) / 1000.0);
    shown_.push_back(when + text);
}

void Findings::print(std::ostream& out) const {
    for (const std::string& text : shown_)
        out << "FAULT " << text << "\n";
    if (count_ > shown_.size())
        out << "... and " << count_ - shown_.size() << " more faults\n";
}

} // namespace stress
