#pragma once

#include "products/pumo/bus/DuckBusMapping.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qop {

// Where everything sits in the shared block. Instances built apart meet in
// it, so these numbers never change.
namespace bus {
inline constexpr std::uint32_t letterCount = 4;
inline constexpr std::size_t channelsOffset = headerBytes;
inline constexpr std::size_t channelBytes = 2056;
inline constexpr std::size_t entriesOffset = 8; // after the channel's sequence
inline constexpr std::size_t entryBytes = 8;
inline constexpr std::uint32_t entryCount = 256;
inline constexpr std::size_t slotsOffset = 8288;
inline constexpr std::size_t slotBytes = 24;
inline constexpr int slotCount = 32;
inline constexpr std::size_t slotLetterOffset = 8;
inline constexpr std::size_t slotHeartbeatOffset = 16;
// Sender slots: a slot header as a listener slot's, the sender's current and
// previous run of peak numbers, then its ring of positioned peaks.
inline constexpr std::size_t senderSlotsOffset = 9056;
inline constexpr int senderSlotCount = 16;
inline constexpr std::size_t runStartOffset = 24;
inline constexpr std::size_t runEndOffset = 32;
inline constexpr std::size_t previousStartOffset = 40;
inline constexpr std::size_t previousEndOffset = 48;
inline constexpr std::size_t senderHeaderBytes = 64;
inline constexpr std::int64_t peaksPerSender = 8192;
inline constexpr std::size_t senderSlotBytes = senderHeaderBytes + peaksPerSender * entryBytes;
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
static_assert(slotsOffset == channelsOffset + letterCount * channelBytes);
static_assert(senderSlotsOffset == slotsOffset + slotCount * slotBytes);
static_assert(senderSlotsOffset + senderSlotCount * senderSlotBytes == busBytes);

// Where a table of slots sits: listener slots or sender slots.
struct SlotTable {
    std::size_t offset;
    std::size_t stride;
    int count;
};
inline constexpr SlotTable listenerSlots{slotsOffset, slotBytes, slotCount};
inline constexpr SlotTable senderSlots{senderSlotsOffset, senderSlotBytes, senderSlotCount};

// The peak number of a timeline position: the 32 frames [32k, 32k + 32) are peak k.
constexpr std::int64_t peakOf(std::int64_t position) {
    return position >> 5; // arithmetic: floored for positions before the start
}
static_assert(framesPerPeak == 32 && peakOf(-1) == -1);
} // namespace bus

// Holds a slot of a table on a letter, its heartbeat kept by its holder.
// Audio thread. Its id derives from its address, so it stays where it was built.
class BusSlot {
public:
    BusSlot(BusMapping& mapping, bus::SlotTable table);
    ~BusSlot();
    BusSlot(const BusSlot&) = delete;
    BusSlot& operator=(const BusSlot&) = delete;

    // Keeps its slot, or takes an expired one, and marks it as on letter at
    // nowMs. With all slots taken it goes without, and looks for a free one
    // again claimRetryMs after it last looked.
    void claim(int letter, std::int64_t nowMs);
    void release();
    // Whether it took a slot at its last claim (which another may have taken since).
    bool claimed() const { return slot_ >= 0; }

    // Fixed at construction, so any thread may ask.
    std::uint64_t id() const { return id_; }
    // The slot's first byte while it holds one (nobody took it since), else null.
    std::byte* held() const;

private:
    bool holdsSlot(std::byte* block) const;
    int takeExpiredSlot(std::byte* block, std::int64_t nowMs) const;
    std::size_t offsetOf(int slot) const { return table_.offset + static_cast<std::size_t>(slot) * table_.stride; }

    BusMapping* mapping_;
    bus::SlotTable table_;
    const std::uint64_t id_;
    int slot_ = -1;
    std::optional<std::int64_t> failedClaimMs_; // when every slot was last found taken
};

// Holds a listener slot so that senders can show they are heard.
class BusListener : public BusSlot {
public:
    explicit BusListener(BusMapping& mapping) : BusSlot(mapping, bus::listenerSlots) {}
};

// Posts the peak of every 32 frames of the signal sent on a letter: on the
// letter's channel, and with timeline positions also into a sender slot of
// its own, as the peaks of those positions. Audio thread.
class BusPublisher {
public:
    explicit BusPublisher(BusMapping& mapping) : mapping_(&mapping), slot_(mapping, bus::senderSlots) {}

    // A letter outside A..D posts nothing. Frames short of a full peak carry
    // over to the next call, unless the letter changes. position: that of
    // the first frame, while the timeline plays; a position that does not
    // follow the last call's starts a new run of peaks.
    void post(int letter, const float* left, const float* right, std::uint32_t frames,
              std::optional<std::int64_t> position = std::nullopt);
    // Keeps the sender slot while positions come, marked with letter.
    void keepSlot(int letter, std::int64_t nowMs);
    void releaseSlot() {
        if (slot_.claimed())
            slot_.release();
    }
    // Whether the last call had positions to post by.
    bool positioned() const { return run_.has_value(); }

private:
    void follow(std::optional<std::int64_t> position, std::uint32_t frames, std::byte* block);
    void startRun(std::int64_t position, std::byte* block);
    // Writes the run into a held slot: it starts empty at the current peak.
    void openRun(bool keepPrevious);
    void publish(std::byte* block);

    BusMapping* mapping_;
    BusSlot slot_;
    int letter_ = -1;
    float peak_ = 0.0f;
    std::uint32_t count_ = 0;
    struct Run {
        std::int64_t peak;         // the number of the peak being gathered
        std::int64_t nextPosition; // where the next call continues the run
    };
    std::optional<Run> run_;   // none: no positions to post by
    bool slotChanged_ = false; // a slot newly held still shows its former runs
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

// Listeners on letter whose heartbeat is younger than a second, apart from
// the slot that self holds, if given: an instance that switched to Send may
// still hold one until its next block. Main thread.
std::uint32_t listenerCount(const BusMapping& mapping, int letter, std::int64_t nowMs,
                            const BusListener* self = nullptr);

// The positioned peaks of a letter, folded over its senders by the loudest.
// Audio thread.
class PositionedPeaks {
public:
    explicit PositionedPeaks(BusMapping& mapping) : mapping_(&mapping) {}

    // Takes which sender slots are live on letter at nowMs, and their runs.
    void gather(int letter, std::int64_t nowMs);
    // The loudest peak k of the gathered senders whose runs hold it (a torn or
    // lapped entry counts as 0); none where no sender's run holds k, as when
    // the senders play without a timeline.
    std::optional<float> peakAt(std::int64_t k) const;

private:
    struct Sender {
        std::size_t ring;
        std::int64_t start;
        std::int64_t end;
        std::int64_t previousStart;
        std::int64_t previousEnd;
    };

    BusMapping* mapping_;
    std::byte* block_ = nullptr;
    std::array<Sender, bus::senderSlotCount> senders_{};
    int count_ = 0;
};

} // namespace qop
