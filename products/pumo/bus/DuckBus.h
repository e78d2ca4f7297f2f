#pragma once

#include "products/pumo/bus/DuckBusMapping.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qop {

// Where everything sits in the shared block. Instances built apart meet in
// it, so these numbers never change.
namespace bus {
inline constexpr std::uint32_t letterCount = 4;
inline constexpr std::size_t channelBytes = 2056;
inline constexpr std::size_t entriesOffset = 8; // after the channel's sequence
inline constexpr std::size_t entryBytes = 8;
inline constexpr std::uint32_t entryCount = 256;
inline constexpr std::size_t slotsOffset = 8224;
inline constexpr std::size_t slotBytes = 24;
inline constexpr int slotCount = 32;
inline constexpr std::size_t slotLetterOffset = 8;
inline constexpr std::size_t slotHeartbeatOffset = 16;
inline constexpr std::uint32_t framesPerPeak = 32;
// A listener counts while its heartbeat is younger than this...
inline constexpr std::int64_t listenerLiveMs = 1000;
// ...and its slot is free for others once the heartbeat is older than this.
inline constexpr std::int64_t slotExpiryMs = 2000;
// A heartbeat may lie this far ahead of a clock read a moment earlier: a
// listener refreshed it between that reading and the look at the slot (on a
// thread preempted in between). One further ahead is no listener's, forged
// or corrupt, and the slot is as stale as an expired one.
inline constexpr std::int64_t heartbeatLeadMs = 1000;
// A listener that found every slot taken searches again only this much later.
inline constexpr std::int64_t claimRetryMs = 5;

static_assert(entriesOffset + entryCount * entryBytes == channelBytes);
static_assert(slotsOffset == letterCount * channelBytes);
static_assert(slotsOffset + slotCount * slotBytes == busBytes);
} // namespace bus

// Posts the peak of every 32 frames of the signal sent on a letter. Audio thread.
class BusPublisher {
public:
    explicit BusPublisher(BusMapping& mapping) : mapping_(&mapping) {}

    // A letter outside A..D posts nothing. Frames short of a full peak carry
    // over to the next call, unless the letter changes.
    void post(int letter, const float* left, const float* right, std::uint32_t frames);

private:
    void publish(std::byte* block);

    BusMapping* mapping_;
    int letter_ = -1;
    float peak_ = 0.0f;
    std::uint32_t count_ = 0;
};

// Reads the peaks posted on a letter since the last read. Audio thread.
class BusReader {
public:
    explicit BusReader(BusMapping& mapping) : mapping_(&mapping) {}

    // Writes the newest min(maxValues, bus::entryCount) unread levels into buffer, oldest
    // first, and returns how many. A new letter starts with what comes next.
    std::uint32_t read(int letter, float* buffer, std::uint32_t maxValues);

private:
    BusMapping* mapping_;
    int letter_ = -1;
    std::uint64_t position_ = 0;
};

// Holds a listener slot so that senders can show they are heard. Audio thread.
// Its id derives from its address, so it stays where it was built.
class BusListener {
public:
    explicit BusListener(BusMapping& mapping);
    ~BusListener();
    BusListener(const BusListener&) = delete;
    BusListener& operator=(const BusListener&) = delete;

    // Keeps its slot, or takes an expired one, and marks it as listening to
    // letter at nowMs. With all slots taken it goes uncounted, and looks for
    // a free one again claimRetryMs after it last looked.
    void claim(int letter, std::int64_t nowMs);
    void release();

    // Fixed at construction, so any thread may ask.
    std::uint64_t id() const { return id_; }

private:
    bool holdsSlot(std::byte* block) const;
    int takeExpiredSlot(std::byte* block, std::int64_t nowMs) const;

    BusMapping* mapping_;
    const std::uint64_t id_;
    int slot_ = -1;
    std::optional<std::int64_t> failedClaimMs_; // when every slot was last found taken
};

// Listeners on letter whose heartbeat is younger than a second, apart from
// the slot that self holds, if given: an instance that switched to Send may
// still hold one until its next block. Main thread.
std::uint32_t listenerCount(const BusMapping& mapping, int letter, std::int64_t nowMs,
                            const BusListener* self = nullptr);

} // namespace qop
