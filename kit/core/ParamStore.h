#pragma once

#include "kit/check/Precondition.h"
#include "kit/core/ParamInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kit {

// Current parameter values, shared by the main and the audio thread: each
// value is one relaxed atomic double, so reads never tear and nothing locks.
class ParamStore {
public:
    explicit ParamStore(std::span<const ParamInfo> records);

    std::span<const ParamInfo> records() const { return records_; }
    std::size_t count() const { return records_.size(); }

    std::optional<std::size_t> find(std::uint32_t id) const;
    const ParamInfo* info(std::uint32_t id) const;
    double get(std::uint32_t id) const;
    double valueAt(std::size_t index) const {
        expects(index < records_.size());
        return values_[index].load(std::memory_order_relaxed);
    }
    // Every value in table order (main thread: allocates).
    std::vector<double> values() const;
    // Clamps (and rounds stepped units); false for an unknown id or a NaN value.
    bool set(std::uint32_t id, double x);
    // How many values set has stored: while it holds, no value changed since
    // a reader last looked, and what the reader worked out from them holds too.
    std::uint64_t changeCount() const { return changeCount_.load(std::memory_order_acquire); }

private:
    std::span<const ParamInfo> records_;
    std::unique_ptr<std::atomic<double>[]> values_;
    std::atomic<std::uint64_t> changeCount_{0}; // counted after each value, so a reader sees the value too
};

} // namespace kit
