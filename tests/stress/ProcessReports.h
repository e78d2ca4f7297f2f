#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace stress {

// What a process tells the parent about its blocks, in milliseconds of the
// bus's clock. Written by the process, read by the parent at any moment.
struct ProcessReport {
    std::atomic<std::int64_t> firstBlockMs{0}; // 0 until the first block is done
    std::atomic<std::int64_t> lastBlockMs{0};
    std::atomic<std::int64_t> lastDuckedMs{0}; // end of the last block that ducked; 0: none yet
    std::atomic<std::uint64_t> blocks{0};

    void clear() {
        firstBlockMs = 0;
        lastBlockMs = 0;
        lastDuckedMs = 0;
        blocks = 0;
    }
};

// Atomics in memory that another process writes must never fall back on a lock.
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// One report per process, in memory that every process started after it shares.
class ProcessReports {
public:
    explicit ProcessReports(std::size_t count); // throws when the memory cannot be had

    ProcessReport& operator[](std::size_t process) const { return reports_.get()[process]; }

private:
    struct Release {
        std::size_t count;
        void operator()(ProcessReport* reports) const noexcept;
    };

    std::unique_ptr<ProcessReport, Release> reports_;
};

} // namespace stress
