#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace stress {

// The faults a run found, each with its time into the run.
class Findings {
public:
    explicit Findings(std::int64_t originMs) : originMs_(originMs) {}

    void fault(std::int64_t nowMs, const std::string& text);
    bool clean() const { return count_ == 0; }
    // The first few faults, then how many more there were.
    void print(std::ostream& out) const;

private:
    std::int64_t originMs_;
    std::vector<std::string> shown_;
    std::size_t count_ = 0;
};

} // namespace stress
