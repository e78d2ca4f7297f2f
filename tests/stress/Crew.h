#pragma once

#include "tests/stress/ChildProcess.h"
#include "tests/stress/Findings.h"
#include "tests/stress/ProcessReports.h"
#include "tests/stress/StressPlan.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace stress {

// The processes of the run, one per role, started, killed and restarted by the
// parent; every way one of them ends is checked against what was done to it.
class Crew {
public:
    Crew(std::filesystem::path module, const ProcessReports& reports) : module_(std::move(module)), reports_(reports) {}

    void start(std::size_t process, std::int64_t nowMs, Findings& findings);
    void kill(std::size_t process, std::int64_t nowMs);
    // Collects the processes that ended since the last call.
    void reap(std::int64_t nowMs, Findings& findings);
    // Asks every running process to stop and waits for each to exit cleanly.
    void stopAll(Findings& findings);

    // Started and not killed since; it may not have done its first block yet.
    bool isRunning(std::size_t process) const { return members_[process].running; }
    const ProcessReport& report(std::size_t process) const { return reports_[process]; }
    std::int64_t startedMs(std::size_t process) const { return members_[process].startedMs; }
    // When the previous life of the process was killed; 0 when never.
    std::int64_t killedMs(std::size_t process) const { return members_[process].killedMs; }

    struct Figures {
        int starts = 0;
        int kills = 0;
        int cleanExits = 0;
        std::uint64_t blocks = 0; // of every life
    };
    const Figures& figures() const { return figures_; }

private:
    struct Member {
        std::optional<ChildProcess> child;
        bool running = false;
        std::int64_t startedMs = 0;
        std::int64_t killedMs = 0;
    };

    void judgeExit(std::size_t process, const ChildExit& exit, std::int64_t nowMs, Findings& findings);

    std::filesystem::path module_;
    const ProcessReports& reports_;
    std::array<Member, roles.size()> members_;
    Figures figures_;
};

// "sender 2 on B"
std::string processName(std::size_t process);

} // namespace stress
