#include "products/pumo/bus/DuckBus.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace qop {

// Every access to the block goes through lock-free atomic_ref: it is shared
// with other processes, where a lock could never be honoured. All offsets are
// multiples of their width and the block is page-aligned.
static_assert(std::endian::native == std::endian::little, "the block is little-endian");
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::int64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::int32_t>::is_always_lock_free);
static_assert(bus::entryBytes % std::atomic_ref<std::uint64_t>::required_alignment == 0);

// Memory order: an entry is a single word carrying the tag of its sequence
// number, and nothing else travels with it. A reader that sees the sequence
// ahead of the entry finds an old tag and reads 0, so relaxed order suffices
// for the peaks. The slots publish a letter with its heartbeat (release), and
// the owner word orders slot handovers (acquire/release).

namespace {

template <typename T> std::atomic_ref<T> at(std::byte* block, std::size_t offset) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(block + offset));
}

bool isLetter(int letter) {
    return static_cast<std::uint32_t>(letter) < bus::letterCount;
}

std::uint32_t low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

std::size_t channelOffset(int letter) {
    return bus::channelsOffset + static_cast<std::size_t>(letter) * bus::channelBytes;
}

std::atomic_ref<std::uint64_t> sequence(std::byte* block, int letter) {
    return at<std::uint64_t>(block, channelOffset(letter));
}

std::atomic_ref<std::uint64_t> entry(std::byte* block, int letter, std::uint64_t sequenceNumber) {
    const auto index = static_cast<std::size_t>(sequenceNumber % bus::entryCount);
    return at<std::uint64_t>(block, channelOffset(letter) + bus::entriesOffset + index * bus::entryBytes);
}

std::size_t slotOffset(int slot) {
    return bus::slotsOffset + static_cast<std::size_t>(slot) * bus::slotBytes;
}

// A slot's words, at the start of the slot of either table.
std::atomic_ref<std::uint64_t> ownerAt(std::byte* block, std::size_t slot) {
    return at<std::uint64_t>(block, slot);
}

std::atomic_ref<std::int32_t> letterAt(std::byte* block, std::size_t slot) {
    return at<std::int32_t>(block, slot + bus::slotLetterOffset);
}

std::atomic_ref<std::int64_t> heartbeatAt(std::byte* block, std::size_t slot) {
    return at<std::int64_t>(block, slot + bus::slotHeartbeatOffset);
}

std::atomic_ref<std::uint64_t> slotOwner(std::byte* block, int slot) {
    return ownerAt(block, slotOffset(slot));
}

std::atomic_ref<std::int32_t> slotLetter(std::byte* block, int slot) {
    return letterAt(block, slotOffset(slot));
}

std::atomic_ref<std::int64_t> slotHeartbeat(std::byte* block, int slot) {
    return heartbeatAt(block, slotOffset(slot));
}

std::atomic_ref<std::int64_t> runWord(std::byte* sender, std::size_t offset) {
    return at<std::int64_t>(sender, offset);
}

// Peak k of a sender slot's ring.
std::atomic_ref<std::uint64_t> positionedEntry(std::byte* sender, std::int64_t k) {
    const auto index = static_cast<std::size_t>(static_cast<std::uint64_t>(k) % bus::peaksPerSender);
    return at<std::uint64_t>(sender, bus::senderHeaderBytes + index * bus::entryBytes);
}

std::uint64_t taggedLevel(std::uint64_t tag, float level) {
    return (std::uint64_t{low32(tag)} << 32) | std::bit_cast<std::uint32_t>(level);
}

// Wrapping subtraction: another process may have written any heartbeat, and
// signed overflow must not become undefined behaviour.
std::int64_t elapsedMs(std::int64_t nowMs, std::int64_t thenMs) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(nowMs) - static_cast<std::uint64_t>(thenMs));
}

bool isFromTheFuture(std::int64_t ageMs) {
    return ageMs < -bus::heartbeatLeadMs;
}

bool isLive(std::int64_t ageMs) {
    return !isFromTheFuture(ageMs) && ageMs < bus::listenerLiveMs;
}

bool isRecent(std::int64_t ageMs) {
    return ageMs >= 0 && ageMs < bus::claimRetryMs;
}

bool isExpired(std::int64_t ageMs) {
    return isFromTheFuture(ageMs) || ageMs > bus::slotExpiryMs;
}

// NaN and infinities count as silence, so the bus never carries them from us.
float finiteMagnitude(float sample) {
    return std::isfinite(sample) ? std::fabs(sample) : 0.0f;
}

// The loudest finite magnitude of both channels over a run of frames, four
// frames at a time. Every magnitude is a number >= +0, so the order of the
// comparisons matters only between values that compare equal (zeros and
// denormals while they count as zero): each comparison keeps the value it
// had, as a frame-by-frame maximum from +0 does.
float finitePeak(const float* left, const float* right, std::uint32_t frames) {
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const auto finiteMagnitudes = [&](const float* samples) {
        const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(samples), magnitudeBits);
        return _mm_and_ps(magnitude, _mm_cmplt_ps(magnitude, infinity));
    };
    __m128 peaks = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        peaks = _mm_max_ps(_mm_max_ps(finiteMagnitudes(right + i), finiteMagnitudes(left + i)), peaks);
    peaks = _mm_max_ps(_mm_movehl_ps(peaks, peaks), peaks);
    float peak = _mm_cvtss_f32(_mm_max_ss(_mm_shuffle_ps(peaks, peaks, 1), peaks));
    for (; i < frames; ++i)
        peak = std::max(peak, std::max(finiteMagnitude(left[i]), finiteMagnitude(right[i])));
    return peak;
}

// The block is writable by anyone of our user: only finite levels >= 0 pass.
float trustedLevel(float level) {
    return std::isfinite(level) && level >= 0.0f ? level : 0.0f;
}

// The level of an entry tagged with tag's low word; 0 for one overwritten
// by a newer lap, not yet written, or torn.
float levelOf(std::uint64_t word, std::uint64_t tag) {
    if (low32(word >> 32) != low32(tag))
        return 0.0f;
    return trustedLevel(std::bit_cast<float>(low32(word)));
}

float levelAt(std::byte* block, int letter, std::uint64_t position) {
    return levelOf(entry(block, letter, position).load(std::memory_order_relaxed), position);
}

// Both ends wrap rather than overflow: another process may have written anything.
bool inRun(std::int64_t k, std::int64_t start, std::int64_t end) {
    const auto fromStart = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(start);
    const auto length = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
    const auto toEnd = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(k);
    return fromStart < length && toEnd <= static_cast<std::uint64_t>(bus::peaksPerSender);
}

} // namespace

void BusPublisher::post(int letter, const float* left, const float* right, std::uint32_t frames,
                        std::optional<std::int64_t> position) {
    std::byte* block = mapping_->block();
    if (!block || !isLetter(letter))
        return;
    if (letter != letter_) {
        letter_ = letter;
        peak_ = 0.0f;
        count_ = 0;
        run_.reset();
    }
    follow(position, frames, block);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t run = std::min(frames - done, bus::framesPerPeak - count_);
        peak_ = std::max(peak_, finitePeak(left + done, right + done, run));
        done += run;
        count_ += run;
        if (count_ == bus::framesPerPeak)
            publish(block);
    }
}

void BusPublisher::follow(std::optional<std::int64_t> position, std::uint32_t frames, std::byte* block) {
    if (!position) {
        run_.reset();
        return;
    }
    if (!run_ || run_->nextPosition != *position)
        startRun(*position, block);
    else if (slotChanged_)
        openRun(false);
    slotChanged_ = false;
    run_->nextPosition = *position + frames;
}

void BusPublisher::keepSlot(int letter, std::int64_t nowMs) {
    const std::byte* before = slot_.held();
    slot_.claim(letter, nowMs);
    slotChanged_ = slotChanged_ || slot_.held() != before;
}

// The unfinished peak goes to the channel only: its frames lie before the
// jump. The next one starts where the new position lies in its 32 frames.
void BusPublisher::startRun(std::int64_t position, std::byte* block) {
    if (count_ > 0) {
        run_.reset();
        publish(block);
    }
    const std::int64_t k = bus::peakOf(position);
    run_ = Run{k, position};
    count_ = static_cast<std::uint32_t>(position - k * bus::framesPerPeak);
    openRun(!slotChanged_);
}

// The run before stays readable as the previous one, as a ducker's delayed
// audio may still be in it; a slot newly taken forgets its former owner's.
void BusPublisher::openRun(bool keepPrevious) {
    std::byte* sender = slot_.held();
    if (!sender)
        return;
    const std::int64_t k = run_->peak;
    const auto copy = [sender, k, keepPrevious](std::size_t to, std::size_t from) {
        const std::int64_t value = keepPrevious ? runWord(sender, from).load(std::memory_order_relaxed) : k;
        runWord(sender, to).store(value, std::memory_order_relaxed);
    };
    copy(bus::previousStartOffset, bus::runStartOffset);
    copy(bus::previousEndOffset, bus::runEndOffset);
    runWord(sender, bus::runEndOffset).store(k, std::memory_order_release);
    runWord(sender, bus::runStartOffset).store(k, std::memory_order_release);
}

void BusPublisher::publish(std::byte* block) {
    const std::uint64_t taken = sequence(block, letter_).fetch_add(1, std::memory_order_relaxed);
    entry(block, letter_, taken).store(taggedLevel(taken, peak_), std::memory_order_relaxed);
    if (run_) {
        if (std::byte* sender = slot_.held()) {
            const std::int64_t k = run_->peak;
            positionedEntry(sender, k).store(taggedLevel(static_cast<std::uint64_t>(k), peak_),
                                             std::memory_order_relaxed);
            runWord(sender, bus::runEndOffset).store(k + 1, std::memory_order_release);
        }
        ++run_->peak;
    }
    peak_ = 0.0f;
    count_ = 0;
}

std::uint32_t BusReader::read(int letter, float* buffer, std::uint32_t maxValues) {
    std::byte* block = mapping_->block();
    if (!block || !isLetter(letter) || maxValues == 0)
        return 0;
    const std::uint64_t posted = sequence(block, letter).load(std::memory_order_relaxed);
    // A sequence behind us means someone rewrote the block: start over from it.
    if (letter != letter_ || posted < position_) {
        letter_ = letter;
        position_ = posted;
    }
    const std::uint64_t limit = std::min(maxValues, bus::entryCount);
    if (posted - position_ > limit)
        position_ = posted - limit;
    std::uint32_t count = 0;
    for (; position_ < posted; ++position_)
        buffer[count++] = levelAt(block, letter, position_);
    return count;
}

BusSlot::BusSlot(BusMapping& mapping, bus::SlotTable table)
    : mapping_(&mapping), table_(table),
      id_((reinterpret_cast<std::uintptr_t>(this) ^ static_cast<std::uint64_t>(monotonicNs())) | 1) {}

BusSlot::~BusSlot() {
    release();
}

void BusSlot::claim(int letter, std::int64_t nowMs) {
    std::byte* block = mapping_->block();
    if (!block)
        return;
    if (!holdsSlot(block)) {
        slot_ = -1;
        if (failedClaimMs_ && isRecent(elapsedMs(nowMs, *failedClaimMs_)))
            return; // all slots were taken a moment ago: no search in every block
        slot_ = takeExpiredSlot(block, nowMs);
        failedClaimMs_ = slot_ < 0 ? std::optional(nowMs) : std::nullopt;
        if (slot_ < 0)
            return;
    }
    letterAt(block, offsetOf(slot_)).store(letter, std::memory_order_relaxed);
    heartbeatAt(block, offsetOf(slot_)).store(nowMs, std::memory_order_release);
}

std::byte* BusSlot::held() const {
    std::byte* block = mapping_->block();
    return block && holdsSlot(block) ? block + offsetOf(slot_) : nullptr;
}

bool BusSlot::holdsSlot(std::byte* block) const {
    return slot_ >= 0 && ownerAt(block, offsetOf(slot_)).load(std::memory_order_relaxed) == id_;
}

int BusSlot::takeExpiredSlot(std::byte* block, std::int64_t nowMs) const {
    for (int slot = 0; slot < table_.count; ++slot) {
        // The owner is read first: the exchange below then fails if anyone took
        // the slot after this heartbeat was written.
        const std::size_t offset = offsetOf(slot);
        std::uint64_t owner = ownerAt(block, offset).load(std::memory_order_acquire);
        const std::int64_t heartbeat = heartbeatAt(block, offset).load(std::memory_order_relaxed);
        if (isExpired(elapsedMs(nowMs, heartbeat)) &&
            ownerAt(block, offset)
                .compare_exchange_strong(owner, id_, std::memory_order_acq_rel, std::memory_order_relaxed))
            return slot;
    }
    return -1;
}

void BusSlot::release() {
    std::byte* block = mapping_->block();
    if (slot_ >= 0 && block && ownerAt(block, offsetOf(slot_)).load(std::memory_order_relaxed) == id_) {
        // Heartbeat first so the slot stops counting, owner last so nobody
        // takes it half cleared.
        const std::size_t offset = offsetOf(slot_);
        heartbeatAt(block, offset).exchange(0, std::memory_order_acq_rel);
        letterAt(block, offset).exchange(-1, std::memory_order_acq_rel);
        std::uint64_t owner = id_;
        ownerAt(block, offset).compare_exchange_strong(owner, 0, std::memory_order_acq_rel, std::memory_order_relaxed);
    }
    slot_ = -1;
}

std::uint32_t listenerCount(const BusMapping& mapping, int letter, std::int64_t nowMs, const BusListener* self) {
    std::byte* block = mapping.block();
    if (!block)
        return 0;
    std::uint32_t count = 0;
    for (int slot = 0; slot < bus::slotCount; ++slot) {
        // The owner after the heartbeat: a claimer takes the owner first, so
        // the heartbeat it stores comes with its id.
        const std::int64_t heartbeat = slotHeartbeat(block, slot).load(std::memory_order_acquire);
        if (slotLetter(block, slot).load(std::memory_order_relaxed) == letter && isLive(elapsedMs(nowMs, heartbeat)) &&
            !(self && slotOwner(block, slot).load(std::memory_order_relaxed) == self->id()))
            ++count;
    }
    return count;
}

void PositionedPeaks::gather(int letter, std::int64_t nowMs) {
    block_ = mapping_->block();
    count_ = 0;
    if (!block_ || !isLetter(letter))
        return;
    for (int slot = 0; slot < bus::senderSlotCount; ++slot) {
        const std::size_t offset = bus::senderSlotsOffset + static_cast<std::size_t>(slot) * bus::senderSlotBytes;
        std::byte* sender = block_ + offset;
        const std::int64_t heartbeat = heartbeatAt(block_, offset).load(std::memory_order_acquire);
        if (letterAt(block_, offset).load(std::memory_order_relaxed) != letter || !isLive(elapsedMs(nowMs, heartbeat)))
            continue;
        senders_[static_cast<std::size_t>(count_++)] = {
            offset, runWord(sender, bus::runStartOffset).load(std::memory_order_acquire),
            runWord(sender, bus::runEndOffset).load(std::memory_order_acquire),
            runWord(sender, bus::previousStartOffset).load(std::memory_order_relaxed),
            runWord(sender, bus::previousEndOffset).load(std::memory_order_relaxed)};
    }
}

std::optional<float> PositionedPeaks::peakAt(std::int64_t k) const {
    std::optional<float> loudest;
    for (int i = 0; i < count_; ++i) {
        const Sender& sender = senders_[static_cast<std::size_t>(i)];
        if (!inRun(k, sender.start, sender.end) && !inRun(k, sender.previousStart, sender.previousEnd))
            continue;
        const std::uint64_t word = positionedEntry(block_ + sender.ring, k).load(std::memory_order_relaxed);
        loudest = std::max(loudest.value_or(0.0f), levelOf(word, static_cast<std::uint64_t>(k)));
    }
    return loudest;
}

} // namespace qop
