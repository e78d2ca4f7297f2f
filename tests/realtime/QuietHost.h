#pragma once

// A host whose callbacks neither allocate nor lock, so that whatever the
// counters see inside a callback stretch is the plug-in's own doing. It
// offers "clap.params" only and counts its calls; safe from any thread.
#include "kit/core/Clap.h"

#include <atomic>
#include <cstdint>

namespace rtproof {

class QuietHost {
public:
    QuietHost();
    QuietHost(const QuietHost&) = delete;
    QuietHost& operator=(const QuietHost&) = delete;

    const clap_host_t* clapHost() const { return &host_; }

    std::atomic<std::uint64_t> flushRequests{0};
    std::atomic<std::uint64_t> rescans{0};
    std::atomic<std::uint64_t> restartRequests{0};

private:
    clap_host_t host_;
};

// Output events that keep nothing: each push is counted by type and accepted.
class CountingOutputEvents {
public:
    CountingOutputEvents();
    CountingOutputEvents(const CountingOutputEvents&) = delete;
    CountingOutputEvents& operator=(const CountingOutputEvents&) = delete;

    const clap_output_events_t* clapEvents() const { return &list_; }

    std::uint64_t values = 0;
    std::uint64_t gestureBegins = 0;
    std::uint64_t gestureEnds = 0;
    std::uint64_t others = 0;

private:
    clap_output_events_t list_;
};

} // namespace rtproof
