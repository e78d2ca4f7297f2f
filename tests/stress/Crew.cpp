/*
 * Keeps one child process per role and turns every unexpected ending into a finding. The running
 * flag records what the parent last did to a child, and judgeExit holds the actual ending against
 * it. Children write to their reports while the parent reads them, and a life's block count is
 * added to the figures before its report is cleared for the next life. A kill is only judged
 * later, by reap or by the next start.
 */
#include "tests/stress/Crew.h"

#include "products/pumo/bus/DuckBusMapping.h"
#include "tests/stress/InstanceLoop.h"

#include <chrono>

namespace stress {

namespace {

// A killed process is gone at once; one asked to stop needs at most a block and its teardown.
constexpr std::chrono::milliseconds killPatience{1000};
constexpr std::chrono::milliseconds stopPatience{3000};

} // namespace

std::string processName(std::size_t process) {
    const Role& role = roles[process];
    return std::string(role.part == Part::Sender ? "sender " : "ducker ") + std::to_string(process) + " on " +
           letterName(role.letter);
}

void Crew::start(std::size_t process, std::int64_t nowMs, Findings& findings) {
    Member& member = members_[process];
    // A child still held here was killed but not reaped yet, so its ending is judged now, before
    // its place is taken.
    if (member.child) {
        if (const auto exit = member.child->waitFor(killPatience))
            judgeExit(process, *exit, nowMs, findings);
        else
            findings.fault(nowMs, processName(process) + " is still there after its kill");
    }
    figures_.blocks += reports_[process].blocks;
    reports_[process].clear();
    // Emptied first because emplace evaluates its argument before it destroys the old value: the
    // new process would otherwise start while the old object still exists.
    member.child.reset();
    member.child.emplace(
        ChildProcess::start([this, process] { return runInstance(module_, roles[process], reports_[process]); }));
    member.running = true;
    member.startedMs = nowMs;
    ++figures_.starts;
}

void Crew::kill(std::size_t process, std::int64_t nowMs) {
    Member& member = members_[process];
    if (!member.running)
        return;
    member.child->killHard();
    // From here on judgeExit accepts a hard kill and nothing else; while the flag is set, any
    // ending is a fault, even exit code 0.
    member.running = false;
    member.killedMs = nowMs;
    ++figures_.kills;
}

void Crew::reap(std::int64_t nowMs, Findings& findings) {
    for (std::size_t process = 0; process < members_.size(); ++process) {
        Member& member = members_[process];
        if (!member.child)
            continue;
        if (const auto exit = member.child->poll()) {
            judgeExit(process, *exit, nowMs, findings);
            member.child.reset();
        }
    }
}

void Crew::judgeExit(std::size_t process, const ChildExit& exit, std::int64_t nowMs, Findings& findings) {
    Member& member = members_[process];
    if (member.running) {
        findings.fault(nowMs, processName(process) + " ended by itself: " + exit.text());
        member.running = false;
    } else if (!exit.isHardKill()) {
        findings.fault(nowMs, processName(process) + " ended with " + exit.text() + " when it was killed");
    }
}

// Call this last: the ended children stay in their members with running false, so a later reap
// would report their clean exits as failed kills.
void Crew::stopAll(Findings& findings) {
    // All are asked before the first wait, so they wind down side by side.
    for (Member& member : members_)
        if (member.running)
            member.child->askToStop();
    for (std::size_t process = 0; process < members_.size(); ++process) {
        Member& member = members_[process];
        if (!member.running)
            continue;
        const auto exit = member.child->waitFor(stopPatience);
        // Read after each wait, which can last 3 s, so that a fault carries the time it was
        // noticed.
        const std::int64_t nowMs = qop::monotonicMs();
        if (!exit)
            findings.fault(nowMs, processName(process) + " did not stop when asked");
        else if (!exit->isCleanExit())
            findings.fault(nowMs, processName(process) + " stopped with " + exit->text());
        else
            ++figures_.cleanExits;
        member.running = false;
        figures_.blocks += reports_[process].blocks;
    }
}

} // namespace stress
