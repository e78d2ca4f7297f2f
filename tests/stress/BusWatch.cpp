/*
 * Reads the listener slots out of the shared block and checks how they change hands. Each call of
 * sample compares a fresh reading of every slot with known_, the reading kept from before: a new
 * owner goes through checkTakeover and is noted as a claim, and follow then stores the reading.
 * Claims found in one call are judged by checkLowestFree in the next. freshSlots and isReleased
 * answer from known_ and not from the block, so they are as old as the last sample.
 */
#include "tests/stress/BusWatch.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace stress {

namespace {

// The parent samples every few milliseconds and owners refresh once a block,
// so what it knows of a slot may be this much behind.
constexpr std::int64_t samplingSlackMs = 150;

// The block is mapped as raw bytes that other processes write meanwhile, hence the atomic access.
// block + offset must be aligned as std::atomic_ref needs for T.
template <typename T> T load(std::byte* block, std::size_t offset, std::memory_order order) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(block + offset)).load(order);
}

std::size_t slotOffset(int slot) {
    return qop::bus::slotsOffset + static_cast<std::size_t>(slot) * qop::bus::slotBytes;
}

std::string slotName(int slot) {
    return "slot " + std::to_string(slot);
}

} // namespace

BusWatch::Slot BusWatch::read(int slot) const {
    std::byte* block = mapping_.block();
    const std::size_t at = slotOffset(slot);
    // Heartbeat first: a claimer stores it after taking the owner, so a new
    // heartbeat is never seen with the previous owner.
    Slot seen;
    seen.heartbeat = load<std::int64_t>(block, at + qop::bus::slotHeartbeatOffset, std::memory_order_acquire);
    seen.owner = load<std::uint64_t>(block, at, std::memory_order_acquire);
    seen.letter = load<std::int32_t>(block, at + qop::bus::slotLetterOffset, std::memory_order_relaxed);
    return seen;
}

void BusWatch::sample(std::int64_t nowMs, Findings& findings) {
    std::vector<Claim> claims;
    for (int slot = 0; slot < qop::bus::slotCount; ++slot) {
        const Slot seen = read(slot);
        const bool newOwner = seen.owner != 0 && seen.owner != known_[slot].owner;
        // The owner has changed but the heartbeat is still the previous one, so no age can be
        // worked out yet. known_ keeps the old reading, and the next sample finds the same new
        // owner again and judges it then.
        changing_[slot] = newOwner && seen.heartbeat == known_[slot].heartbeat;
        if (changing_[slot])
            continue;
        if (newOwner) {
            checkTakeover(slot, seen, nowMs, findings);
            claims.push_back({slot, seen.heartbeat});
        }
        // Must come after checkTakeover, which needs the previous reading that follow overwrites.
        follow(slot, seen, nowMs, findings);
    }
    for (const Claim& claim : claimsToJudge_)
        checkLowestFree(claim, nowMs, findings);
    // Swapped in only after the older claims were judged, so each claim waits for one more pass
    // over the slots.
    claimsToJudge_ = std::move(claims);
}

void BusWatch::follow(int slot, const Slot& seen, std::int64_t nowMs, Findings& findings) {
    const Slot& before = known_[slot];
    // A heartbeat of 0 under the same owner is let through, since 0 is what a released slot holds.
    if (seen.owner == before.owner && before.owner != 0 && seen.heartbeat != 0 && seen.heartbeat < before.heartbeat)
        findings.fault(nowMs, slotName(slot) + ": heartbeat went back from " + std::to_string(before.heartbeat) +
                                  " to " + std::to_string(seen.heartbeat));
    if (seen.owner != 0)
        figures_.slotsUsed = std::max(figures_.slotsUsed, slot + 1);
    known_[slot] = seen;
}

void BusWatch::checkTakeover(int slot, const Slot& seen, std::int64_t nowMs, Findings& findings) {
    ++figures_.claims;
    const Slot& before = known_[slot];
    if (before.owner == 0)
        return;
    ++figures_.takeovers;
    // The previous heartbeat may have been refreshed after it was sampled, and the new one may
    // already be a later refresh. Both make this age larger than the true one, so sampling lag
    // alone does not make a takeover look too early.
    const std::int64_t age = seen.heartbeat - before.heartbeat;
    figures_.youngestTakeoverMs = std::min(figures_.youngestTakeoverMs, age);
    figures_.oldestTakeoverMs = std::max(figures_.oldestTakeoverMs, age);
    if (age <= qop::bus::slotExpiryMs)
        findings.fault(nowMs, slotName(slot) + " was taken over when its heartbeat was only " + std::to_string(age) +
                                  " ms old");
}

void BusWatch::checkLowestFree(const Claim& claim, std::int64_t nowMs, Findings& findings) const {
    for (int lower = 0; lower < claim.slot; ++lower) {
        // A released slot has heartbeat 0, so its age comes out huge and counts as free. With an
        // expiry of 2000 ms the limit is 2150: a claim at 10000 over a lower slot last refreshed
        // at 7800 gives 2200 and is a fault, while 7900 gives 2100 and passes. A lower slot
        // claimed at about the same time has an age near 0.
        const std::int64_t age = claim.heartbeat - known_[lower].heartbeat;
        if (!changing_[lower] && age > qop::bus::slotExpiryMs + samplingSlackMs)
            findings.fault(nowMs, slotName(claim.slot) + " was claimed while " + slotName(lower) +
                                      " below it had been free for " + std::to_string(age) + " ms");
    }
}

std::vector<int> BusWatch::freshSlots(std::int64_t nowMs, std::int64_t freshMs) const {
    std::vector<int> fresh;
    for (int slot = 0; slot < qop::bus::slotCount; ++slot)
        if (known_[slot].owner != 0 && nowMs - known_[slot].heartbeat < freshMs)
            fresh.push_back(slot);
    return fresh;
}

bool BusWatch::isReleased(int slot) const {
    const Slot& seen = known_[slot];
    // The letter must be -1, while known_ starts with letter 0, so a slot does not pass as
    // released before it has been sampled.
    return seen.owner == 0 && seen.letter == -1 && seen.heartbeat == 0;
}

} // namespace stress
