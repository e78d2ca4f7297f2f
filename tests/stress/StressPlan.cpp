#include "tests/stress/StressPlan.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace stress {

namespace {

constexpr std::int64_t warmUpMs = 1000;
constexpr std::int64_t roundMs = 4000;
constexpr std::int64_t tailMs = 1000;

// Taken straight from the engine's output, so a plan does not depend on how a
// library implements its distributions.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}

    std::int64_t between(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(engine_() % static_cast<std::uint32_t>(high - low + 1));
    }

    std::size_t pick(const std::vector<std::size_t>& choices) {
        return choices[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(choices.size()) - 1))];
    }

private:
    std::mt19937 engine_;
};

class PlanBuilder {
public:
    explicit PlanBuilder(std::uint32_t seed) : dice_(seed) {}

    void addRound(std::int64_t startMs) {
        taken_.clear();
        // The silence lasts at least 1.4 s: long enough to see the ducking stop.
        const int silenced = static_cast<int>(dice_.between(0, letters - 1));
        for (std::size_t process :
             matching([silenced](const Role& role) { return role.part == Part::Sender && role.letter == silenced; }))
            outage(process, startMs + dice_.between(0, 600), dice_.between(2000, 2600));
        // Down for longer than the slot expiry, so that its slot is free when it returns...
        outage(pickDucker(), startMs + dice_.between(0, 800), dice_.between(2300, 2900));
        // ...and for less, so that its slot is still taken when it returns.
        outage(pickDucker(), startMs + dice_.between(0, 1200), dice_.between(700, 1700));
        outage(dice_.pick(matching([](const Role&) { return true; })), startMs + dice_.between(200, 1500),
               dice_.between(200, 1200));
    }

    std::vector<PlannedEvent> events() && {
        std::stable_sort(events_.begin(), events_.end(),
                         [](const PlannedEvent& a, const PlannedEvent& b) { return a.atMs < b.atMs; });
        return std::move(events_);
    }

private:
    // The processes of this round's remaining choice.
    template <class Predicate> std::vector<std::size_t> matching(Predicate wanted) const {
        std::vector<std::size_t> found;
        for (std::size_t process = 0; process < roles.size(); ++process)
            if (wanted(roles[process]) && std::find(taken_.begin(), taken_.end(), process) == taken_.end())
                found.push_back(process);
        return found;
    }

    std::size_t pickDucker() {
        return dice_.pick(matching([](const Role& role) { return role.part == Part::Ducker; }));
    }

    void outage(std::size_t process, std::int64_t killMs, std::int64_t downMs) {
        taken_.push_back(process);
        events_.push_back({killMs, process, Action::Kill});
        events_.push_back({killMs + downMs, process, Action::Start});
    }

    Dice dice_;
    std::vector<std::size_t> taken_;
    std::vector<PlannedEvent> events_;
};

} // namespace

char letterName(int letter) {
    return static_cast<char>('A' + letter);
}

StressPlan makePlan(int seconds, std::uint32_t seed) {
    if (seconds < shortestRunSeconds)
        throw std::invalid_argument("a run takes at least " + std::to_string(shortestRunSeconds) + " s");
    StressPlan plan;
    plan.durationMs = std::int64_t{seconds} * 1000;
    plan.rounds = static_cast<int>((plan.durationMs - warmUpMs - tailMs) / roundMs);
    PlanBuilder builder(seed);
    for (int round = 0; round < plan.rounds; ++round)
        builder.addRound(warmUpMs + round * roundMs);
    plan.events = std::move(builder).events();
    return plan;
}

} // namespace stress
