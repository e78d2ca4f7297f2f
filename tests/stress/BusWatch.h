#pragma once

#include "products/pumo/bus/DuckBus.h"
#include "tests/stress/Findings.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace stress {

// What the parent has learnt of the listener slots by sampling the block, and
// what it checks there: a slot changes hands only once its heartbeat is more
// than 2000 ms old, a claim takes the lowest free slot, and a clean exit
// leaves its slot released.
class BusWatch {
public:
    explicit BusWatch(const qop::BusMapping& mapping) : mapping_(mapping) {}

    void sample(std::int64_t nowMs, Findings& findings);

    std::uint32_t listenerCount(int letter, std::int64_t nowMs) const {
        return qop::listenerCount(mapping_, letter, nowMs);
    }

    // The slots refreshed within the last freshMs.
    std::vector<int> freshSlots(std::int64_t nowMs, std::int64_t freshMs) const;
    bool isReleased(int slot) const;

    struct Figures {
        int claims = 0;    // slots taken, fresh or reused
        int takeovers = 0; // slots taken from an owner that had stopped
        std::int64_t youngestTakeoverMs = std::numeric_limits<std::int64_t>::max(); // heartbeat age when taken
        std::int64_t oldestTakeoverMs = 0;
        int slotsUsed = 0; // highest slot ever held, plus one
    };
    const Figures& figures() const { return figures_; }

private:
    struct Slot {
        std::uint64_t owner = 0;
        std::int32_t letter = 0;
        std::int64_t heartbeat = 0;
    };
    struct Claim {
        int slot;
        std::int64_t heartbeat;
    };

    Slot read(int slot) const;
    void follow(int slot, const Slot& seen, std::int64_t nowMs, Findings& findings);
    void checkTakeover(int slot, const Slot& seen, std::int64_t nowMs, Findings& findings);
    void checkLowestFree(const Claim& claim, std::int64_t nowMs, Findings& findings) const;

    const qop::BusMapping& mapping_;
    std::array<Slot, qop::bus::slotCount> known_{};
    // A new owner whose first heartbeat is not yet visible.
    std::array<bool, qop::bus::slotCount> changing_{};
    // Claims are judged one sample later, once the slots below had their chance to show a claim made at the same time.
    std::vector<Claim> claimsToJudge_;
    Figures figures_;
};

} // namespace stress
