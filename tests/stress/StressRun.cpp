/*
 * Runs a stress plan against a private bus: one process per role is started, then killed and
 * restarted on the plan's schedule while the parent watches the bus. Each pass of the loop applies
 * the events that are due, reaps, samples the bus and then checks expectations against that
 * sample. Faults from all these steps gather in one Findings object, whose verdict is the return
 * value. After the planned time the remaining instances are stopped, their slots are checked for
 * release, and the run is checked for having met the cases it is meant to test. Figures are
 * complete only after play, so printing comes last.
 */
#include "tests/stress/StressRun.h"

#include "products/pumo/bus/DuckBusMapping.h"
#include "tests/stress/BusWatch.h"
#include "tests/stress/Crew.h"
#include "tests/stress/Expectations.h"
#include "tests/stress/Findings.h"
#include "tests/stress/ProcessReports.h"
#include "tests/stress/StressPlan.h"
#include "tools/render/PrivateBus.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace stress {

namespace {

constexpr auto samplePeriod = std::chrono::milliseconds(10);
// A slot refreshed this recently belongs to a process still running.
constexpr std::int64_t freshSlotMs = 200;

// The kill or start is booked at the moment it really happens, not at the planned atMs, which a
// late pass may have overrun by some milliseconds.
void apply(const PlannedEvent& event, Crew& crew, Findings& findings) {
    const std::int64_t nowMs = qop::monotonicMs();
    if (event.action == Action::Kill)
        crew.kill(event.process, nowMs);
    else
        crew.start(event.process, nowMs, findings);
}

// The processes of a run and the parent's watch on them, for as long as the plan lasts.
class Run {
public:
    // Initialisation follows the order of the members below, not of this list: originMs_ must stay
    // declared before findings_, and reports_ before crew_, because the later ones are built from
    // the earlier.
    Run(const StressOptions& options, const qop::BusMapping& mapping)
        : plan_(makePlan(options.seconds, options.seed)), reports_(roles.size()), crew_(options.module, reports_),
          watch_(mapping), originMs_(qop::monotonicMs()), findings_(originMs_) {}

    void play() {
        for (std::size_t process = 0; process < roles.size(); ++process)
            crew_.start(process, originMs_, findings_);
        auto next = plan_.events.begin();
        // The tick advances on a fixed 10 ms grid, so a slow pass does not shift the later ones: a
        // deadline already past makes sleep_until return at once.
        for (auto tick = std::chrono::steady_clock::now(); elapsedMs() < plan_.durationMs;
             std::this_thread::sleep_until(tick += samplePeriod)) {
            // Several events may fall due in one pass, and they are applied in time order. No
            // event is lost at the end: in a 6 s run the only round starts at 1000 ms and its last
            // restart comes by 4700 ms.
            for (; next != plan_.events.end() && next->atMs <= elapsedMs(); ++next)
                apply(*next, crew_, findings_);
            const std::int64_t nowMs = qop::monotonicMs();
            // Reaping and sampling come before the check and share its nowMs, so that expectations
            // are judged on the state of this pass.
            crew_.reap(nowMs, findings_);
            watch_.sample(nowMs, findings_);
            expectations_.check(crew_, watch_, nowMs, findings_);
        }
        stop();
        checkCoverage();
    }

    bool clean() const { return findings_.clean(); }
    void print(std::ostream& out) const;

private:
    std::int64_t elapsedMs() const { return qop::monotonicMs() - originMs_; }

    // Every instance still running leaves cleanly and so gives up its slot.
    void stop() {
        // The slots must be noted before stopAll: afterwards there would be nothing to tell which
        // ones had been in use.
        const std::vector<int> held = watch_.freshSlots(qop::monotonicMs(), freshSlotMs);
        crew_.stopAll(findings_);
        const std::int64_t nowMs = qop::monotonicMs();
        watch_.sample(nowMs, findings_);
        for (int slot : held)
            if (!watch_.isReleased(slot))
                findings_.fault(nowMs, "slot " + std::to_string(slot) + " was not released by a clean exit");
    }

    // Each round's long outage of a ducker must end with a slot taken over.
    void checkCoverage() {
        const std::int64_t nowMs = qop::monotonicMs();
        // One takeover per round is the minimum asked for, so a 30 s run with its 7 rounds needs
        // at least 7.
        if (watch_.figures().takeovers < plan_.rounds)
            findings_.fault(nowMs, std::to_string(watch_.figures().takeovers) + " expired slots were taken over in " +
                                       std::to_string(plan_.rounds) + " rounds");
        // A run that never exercised a check would otherwise pass with no fault found.
        const Expectations::Figures& seen = expectations_.figures();
        if (seen.duckingChecks == 0 || seen.silences < plan_.rounds || seen.countChecks == 0)
            findings_.fault(nowMs, "the run did not reach every case it checks");
    }

    StressPlan plan_;
    ProcessReports reports_;
    Crew crew_;
    BusWatch watch_;
    Expectations expectations_;
    std::int64_t originMs_;
    Findings findings_;
};

void Run::print(std::ostream& out) const {
    const Crew::Figures& crew = crew_.figures();
    const BusWatch::Figures& slots = watch_.figures();
    const Expectations::Figures& seen = expectations_.figures();
    out << "bus_stress: " << plan_.durationMs / 1000 << " s, " << roles.size() << " processes, " << plan_.rounds
        << " rounds\n"
        << "processes: " << crew.starts << " starts, " << crew.kills << " kills (SIGKILL), " << crew.cleanExits
        << " clean exits, " << crew.blocks << " blocks of 512 frames\n"
        << "ducking: " << seen.duckingChecks << " checks with a live sender, " << seen.silenceChecks << " checks in "
        << seen.silences << " silences; ducking ended at most " << seen.latestDuckAfterSilenceMs
        << " ms after a letter's last sender was killed (limit 1000)\n"
        << "counts: " << seen.countChecks << " checks; a killed ducker counted until " << seen.longestKillCountedMs
        << " ms after its kill (limit 1050)\n"
        << "slots: " << slots.claims << " claims, " << slots.takeovers << " taken over from killed duckers";
    // The ages are printed only when there was a takeover to measure.
    if (slots.takeovers > 0)
        out << " at heartbeat ages " << slots.youngestTakeoverMs << " to " << slots.oldestTakeoverMs
            << " ms (must exceed 2000)";
    out << "; slots 0 to " << slots.slotsUsed - 1 << " used\n";
    findings_.print(out);
    out << (clean() ? "bus_stress: passed\n" : "bus_stress: FAILED\n");
}

} // namespace

bool runStress(const StressOptions& options, std::ostream& out) {
    const render::PrivateBus bus;
    // Opened before any instance so that the parent sees the block from its first claim.
    const qop::BusMapping mapping = qop::BusMapping::open(bus.name());
    // Without the block there is nothing to watch, so the run ends here, before any process is
    // started.
    if (!mapping.block())
        throw std::runtime_error("cannot open the bus " + bus.name());
    // Declared after the bus and its mapping, the run is destroyed before them, so its watch and
    // crew go first.
    Run run(options, mapping);
    run.play();
    run.print(out);
    return run.clean();
}

} // namespace stress
