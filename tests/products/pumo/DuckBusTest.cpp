// The duck bus through real shared memory: naming, layout, posting, reading,
// listener slots, and a second process on the same bus. What each system
// keeps of a bus is tested in DuckBusTest_posix.cpp and DuckBusTest_win.cpp.
#include "tests/host/ChildProgram.h"
#include "tests/host/Environment.h"
#include "tests/products/pumo/engine/BusFixture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qop::bustest {
namespace {

// Window k of 32 frames peaks at peaks[k]: on the left for even k, as a
// negative sample on the right for odd k.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;

    // Posts only the frames from the given one on, so that a test can split one signal into blocks
    // at any frame. The range must lie within both vectors.
    void post(BusPublisher& publisher, int letter, std::size_t from, std::size_t frames) const {
        publisher.post(letter, left.data() + from, right.data() + from, static_cast<std::uint32_t>(frames));
    }
    void post(BusPublisher& publisher, int letter) const { post(publisher, letter, 0, left.size()); }
};

// Every other sample is zero, so the peak of window k is exactly peaks[k]. Its place moves on by a
// frame per window: peak 1 is at frame 33, peak 2 at frame 66. A publisher that skipped a channel,
// a sign or some frames of a window would thus give a wrong level.
Stereo windowsPeaking(const std::vector<float>& peaks) {
    Stereo signal{std::vector<float>(peaks.size() * 32), std::vector<float>(peaks.size() * 32)};
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const std::size_t frame = k * 32 + k % 32;
        if (k % 2 == 0)
            signal.left[frame] = peaks[k];
        else
            signal.right[frame] = -peaks[k];
    }
    return signal;
}

// Exact in binary, distinct per index.
std::vector<float> rampOfPeaks(std::size_t count) {
    std::vector<float> peaks;
    // Starts at 1/1024, so no peak can be mistaken for the zero that a reader gives for a bad
    // entry.
    for (std::size_t k = 0; k < count; ++k)
        peaks.push_back(static_cast<float>(k + 1) / 1024.0f);
    return peaks;
}

// Returns just the values read. The first read of a letter only takes up a position and gives
// nothing, which is why many tests assert an empty result here before they post.
std::vector<float> readAll(BusReader& reader, int letter) {
    std::vector<float> values(256);
    values.resize(reader.read(letter, values.data(), 256));
    return values;
}

// ---------------------------------------------------------------------------

using BusMappingTest = Bus;

TEST_F(BusMappingTest, SameNameSharesTheBlockAndOtherNamesDoNot) {
    const BusMapping sameName = BusMapping::open(scratch.name());
    const ScratchBus otherBus;
    const BusMapping otherName = BusMapping::open(otherBus.name());
    ASSERT_NE(sameName.block(), nullptr);
    ASSERT_NE(otherName.block(), nullptr);

    // Written straight into the block, without a publisher, so only the mapping itself is under
    // test.
    poke<std::uint64_t>(block(), channelAt(1), 77);
    EXPECT_EQ(peek<std::uint64_t>(sameName.block(), channelAt(1)), 77u);
    EXPECT_EQ(peek<std::uint64_t>(otherName.block(), channelAt(1)), 0u);
}

// The first layout's block lives under the bus name alone; a block under
// this layout's name is trusted only with its magic, version and size.
TEST_F(BusMappingTest, ABlockIsTrustedOnlyWithThisLayoutsHeader) {
    EXPECT_TRUE(isFreshBlock(block()));
    const struct {
        std::size_t offset;
        std::uint64_t value;
    } forged[] = {{0, magic + 1}, {0, 0x5555555555555555}, {8, 1}, {8, 3}, {16, 8992}, {16, blockBytes + 8}};
    for (const auto& word : forged) {
        const std::uint64_t kept = peek<std::uint64_t>(block(), word.offset);
        // At offset 8 only the low 32 bits are forged and the upper half is kept, so the refusal
        // must come from the low half.
        const std::uint64_t value = word.offset == 8 ? (kept & ~0xFFFF'FFFFull) | word.value : word.value;
        poke<std::uint64_t>(block(), word.offset, value);
        EXPECT_EQ(BusMapping::open(scratch.name()).block(), nullptr) << "word at " << word.offset;
        // Put back before the next round, so that one word at a time is wrong. The open after the
        // loop succeeds, which shows that the forged words alone caused the refusals.
        poke<std::uint64_t>(block(), word.offset, kept);
    }
    EXPECT_NE(BusMapping::open(scratch.name()).block(), nullptr);
}

TEST_F(BusMappingTest, InvalidNamesAreUnavailableAndEveryOperationIsANoOp) {
    // A call taking a C string would stop at the NUL and open the valid name before it, so the
    // length of the whole string has to be looked at.
    const std::string withNul = uniqueBusName("test") + std::string(1, '\0') + "x";
    for (const std::string& name :
         {std::string("a/b"), std::string("/"), std::string(201, 'x'), withNul, std::string()}) {
        BusMapping unavailable = BusMapping::open(name);
        EXPECT_EQ(unavailable.block(), nullptr) << "name of " << name.size() << " bytes";

        BusPublisher publisher(unavailable);
        windowsPeaking({0.5f}).post(publisher, 0);
        BusReader reader(unavailable);
        // No level is negative, so -7 marks places that read must not touch; a zero written by
        // mistake would show.
        std::vector<float> buffer(4, -7.0f);
        EXPECT_EQ(reader.read(0, buffer.data(), 4), 0u);
        EXPECT_EQ(buffer, std::vector<float>(4, -7.0f));
        BusListener listener(unavailable);
        listener.claim(0, 1'000'000);
        EXPECT_EQ(listenerCount(unavailable, 0, 1'000'000), 0u);
        listener.release();
    }

    // The limit from both sides: 201 bytes are refused above, 200 are accepted here. The unique
    // part stays at the front, so the long name still belongs to this test alone.
    std::string longest = uniqueBusName("test");
    longest.resize(200, 'y');
    const ScratchBus bus(longest);
    EXPECT_NE(BusMapping::open(bus.name()).block(), nullptr);
}

TEST(BusNameFromEnvironment, NonEmptyValueElseTheDefault) {
    const testhost::ScopedVariable bus("KIT_BUS", "studio-b");
    EXPECT_EQ(busNameFromEnvironment(), "studio-b");
    // A variable that is set but empty counts as not set; an empty name would be refused by the
    // mapping.
    testhost::setVariable("KIT_BUS", "");
    EXPECT_EQ(busNameFromEnvironment(), "qop-duck-bus-1");
    testhost::removeVariable("KIT_BUS");
    EXPECT_EQ(busNameFromEnvironment(), "qop-duck-bus-1");
}

// ---------------------------------------------------------------------------

using BusPublisherTest = Bus;

TEST_F(BusPublisherTest, PeaksOfThirtyTwoFramesCarryAcrossBlocks) {
    // 31 windows are 992 frames. Growing the signal to 1024 adds a silent 32nd window, frames 992
    // to 1023, which gets its two peaks by hand.
    std::vector<float> peaks = rampOfPeaks(31);
    Stereo signal = windowsPeaking(peaks);
    signal.left.resize(1024);
    signal.right.resize(1024);
    signal.left[995] = 0.875f; // the 32nd window spans both blocks
    signal.right[1010] = -0.25f;

    BusPublisher publisher(mapping);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 1).empty());

    // The block ends 8 frames into the 32nd window, after the 0.875 at frame 995. The publisher
    // has to remember that peak, as the later blocks hold nothing louder than 0.25.
    signal.post(publisher, 1, 0, 1000);
    EXPECT_EQ(sequenceOf(1), 31u);
    EXPECT_EQ(readAll(reader, 1), peaks);

    // Now 31 of the window's 32 frames are gathered: still no new peak. The single frame posted
    // next completes it.
    signal.post(publisher, 1, 1000, 23);
    EXPECT_EQ(sequenceOf(1), 31u);
    signal.post(publisher, 1, 1023, 1);
    EXPECT_EQ(sequenceOf(1), 32u);
    EXPECT_EQ(readAll(reader, 1), std::vector<float>{0.875f});
}

TEST_F(BusPublisherTest, PeaksLandAtTheSharedOffsets) {
    BusPublisher publisher(mapping);
    windowsPeaking({0.75f, 0.5f}).post(publisher, 2);
    // The offsets are plain numbers on purpose of the check: helpers such as channelAt would move
    // along with a changed layout, while these fail. The sequence comes first and the 8-byte
    // entries follow it.
    EXPECT_EQ(peek<std::uint64_t>(block(), 4176), 2u);
    EXPECT_EQ(peek<std::uint64_t>(block(), 4184), taggedEntry(0, std::bit_cast<std::uint32_t>(0.75f)));
    EXPECT_EQ(peek<std::uint64_t>(block(), 4192), taggedEntry(1, std::bit_cast<std::uint32_t>(0.5f)));
}

TEST_F(BusPublisherTest, ChangingLetterDropsTheFramesGatheredForTheOldOne) {
    BusPublisher publisher(mapping);
    // Half a window, louder than all that follows. Were these 16 frames kept, the first peak of
    // either letter could come out as 0.875 instead of 0.125 or 0.25.
    const Stereo loud{std::vector<float>(16, 0.875f), std::vector<float>(16, 0.0f)};
    loud.post(publisher, 0);
    windowsPeaking({0.125f}).post(publisher, 1);
    windowsPeaking({0.25f}).post(publisher, 0);

    EXPECT_EQ(sequenceOf(0), 1u);
    EXPECT_EQ(peek<std::uint64_t>(block(), entryAt(0, 0)), taggedEntry(0, std::bit_cast<std::uint32_t>(0.25f)));
    EXPECT_EQ(peek<std::uint64_t>(block(), entryAt(1, 0)), taggedEntry(0, std::bit_cast<std::uint32_t>(0.125f)));
}

TEST_F(BusPublisherTest, LetterOutsideAToDPostsNothing) {
    BusPublisher publisher(mapping);
    for (const int letter : {-1, 4, INT_MIN, INT_MAX})
        windowsPeaking({0.5f, 0.5f}).post(publisher, letter);
    // All four sequences are looked at, so a bad letter that was clamped or wrapped to a valid one
    // would be found too.
    for (int letter = 0; letter < 4; ++letter)
        EXPECT_EQ(sequenceOf(letter), 0u);
}

TEST_F(BusPublisherTest, NonFiniteSamplesFoldAsSilence) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Stereo signal{std::vector<float>(32), std::vector<float>(32)};
    signal.left[0] = std::numeric_limits<float>::quiet_NaN();
    signal.left[1] = inf;
    signal.right[2] = -inf;
    signal.left[3] = 0.5f;
    signal.right[4] = -0.25f;
    BusPublisher publisher(mapping);
    signal.post(publisher, 0);
    // The infinities would win any comparison, and a NaN could spoil the running maximum. Dropped
    // one by one, they leave 0.5 and 0.25 in the same window, of which 0.5 is the peak.
    EXPECT_EQ(peek<std::uint64_t>(block(), entryAt(0, 0)), taggedEntry(0, std::bit_cast<std::uint32_t>(0.5f)));
}

// ---------------------------------------------------------------------------

using BusReaderTest = Bus;

TEST_F(BusReaderTest, LateJoinerAndNewLetterStartWithWhatComesNext) {
    BusPublisher publisher(mapping);
    windowsPeaking(rampOfPeaks(5)).post(publisher, 0);
    windowsPeaking(rampOfPeaks(3)).post(publisher, 1);

    BusReader reader(mapping);
    // The five peaks posted before this first read are passed over: the reader takes up position
    // 5, and the next peak is the first it delivers.
    EXPECT_TRUE(readAll(reader, 0).empty());
    windowsPeaking({0.5f}).post(publisher, 0);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.5f});

    // Going to another letter is like joining anew: the three peaks already posted there are
    // skipped, even though this reader existed before.
    EXPECT_TRUE(readAll(reader, 1).empty());
    windowsPeaking({0.25f}).post(publisher, 1);
    EXPECT_EQ(readAll(reader, 1), std::vector<float>{0.25f});
}

TEST_F(BusReaderTest, IdleReaderGetsOnlyTheNewestThatFit) {
    // More than the 256 a reader can get at once, so even the largest request loses the oldest 44.
    const std::vector<float> peaks = rampOfPeaks(300);
    BusPublisher publisher(mapping);
    for (const std::uint32_t maxValues : {1u, 10u, 256u, 1000u}) {
        BusReader reader(mapping);
        ASSERT_TRUE(readAll(reader, 3).empty());
        // With room for 1 the reader gets only the last peak, with room for 10 the last ten, and
        // with room for 256 or 1000 the last 256.
        windowsPeaking(peaks).post(publisher, 3);

        // Holds 300 although 1000 are allowed in one round: the cap of 256 is what keeps that read
        // within the buffer.
        std::vector<float> buffer(300, -7.0f);
        const std::uint32_t count = reader.read(3, buffer.data(), maxValues);
        const std::uint32_t expected = std::min(maxValues, 256u);
        ASSERT_EQ(count, expected) << "max " << maxValues;
        EXPECT_EQ(std::vector<float>(buffer.begin(), buffer.begin() + count),
                  std::vector<float>(peaks.end() - count, peaks.end()))
            << "max " << maxValues;
        // Places beyond the returned count stay as they were.
        EXPECT_EQ(std::vector<float>(buffer.begin() + count, buffer.end()), std::vector<float>(300 - count, -7.0f))
            << "max " << maxValues;
        // The older peaks that did not fit are not delivered later: a read moves the position to
        // the end of what was posted.
        EXPECT_TRUE(readAll(reader, 3).empty());
    }
}

TEST_F(BusReaderTest, InvalidLetterOrNoRoomReadsNothing) {
    BusPublisher publisher(mapping);
    BusReader reader(mapping);
    std::vector<float> buffer(4, -7.0f);
    for (const int letter : {-1, 4})
        EXPECT_EQ(reader.read(letter, buffer.data(), 4), 0u);
    ASSERT_TRUE(readAll(reader, 0).empty());
    windowsPeaking({0.5f}).post(publisher, 0);
    // Without room the position stays where it is, unlike a read with too little room. The peak is
    // therefore still there for the last read.
    EXPECT_EQ(reader.read(0, buffer.data(), 0), 0u);
    EXPECT_EQ(buffer, std::vector<float>(4, -7.0f));
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.5f});
}

// The sequence is taken before the entry is written: a reader in between
// finds last lap's entry and must not pass it off as new.
TEST_F(BusReaderTest, EntryWithAStaleTagReadsZero) {
    BusPublisher publisher(mapping);
    windowsPeaking(std::vector<float>(256, 0.5f)).post(publisher, 0);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 0).empty());

    // The 256 posts fill the ring, and the reader stands at position 256. Raising the sequence to
    // 257 announces a peak there, but that place is shared with position 0 and still carries tag
    // 0. The reader counts one value and gives 0, not the old 0.5.
    poke<std::uint64_t>(block(), channelAt(0), 257);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.0f});
}

TEST_F(BusReaderTest, TagHoldsTheLowWordOfTheSequence) {
    constexpr std::uint64_t afterFourBillion = 0x1'0000'00FFull;
    // The publisher created below goes on from the sequence in the block, not from a count of its
    // own, so it writes at this position. The low word, 0xFF, is the tag, and the reader must cut
    // its own 64-bit position in the same way to accept the entry.
    poke<std::uint64_t>(block(), channelAt(2), afterFourBillion);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 2).empty());

    BusPublisher publisher(mapping);
    windowsPeaking({0.5f}).post(publisher, 2);
    EXPECT_EQ(peek<std::uint64_t>(block(), entryAt(2, afterFourBillion)),
              taggedEntry(0xFF, std::bit_cast<std::uint32_t>(0.5f)));
    EXPECT_EQ(readAll(reader, 2), std::vector<float>{0.5f});
}

TEST_F(BusReaderTest, HostileLevelsReadAsZero) {
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 1).empty());
    // As bits of a 32-bit float: two NaNs, both infinities, -1, the negative number nearest to
    // zero, and 0.25 as the one level that is fit to use.
    const std::vector<std::uint32_t> levelBits = {0x7FC00000u,
                                                  0xFFC00001u,
                                                  0x7F800000u,
                                                  0xFF800000u,
                                                  std::bit_cast<std::uint32_t>(-1.0f),
                                                  0x80000001u,
                                                  std::bit_cast<std::uint32_t>(0.25f)};
    for (std::uint64_t position = 0; position < levelBits.size(); ++position)
        poke(block(), entryAt(1, position), taggedEntry(position, levelBits[position]));
    // The tags match their positions and the sequence covers all seven entries, so a zero can only
    // come from the level itself. Bad levels still take up a value each, which keeps later peaks
    // in their places.
    poke<std::uint64_t>(block(), channelAt(1), levelBits.size());

    EXPECT_EQ(readAll(reader, 1), (std::vector<float>{0, 0, 0, 0, 0, 0, 0.25f}));
}

TEST_F(BusReaderTest, SequenceRewoundBelowThePositionResyncs) {
    BusPublisher publisher(mapping);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 0).empty());
    windowsPeaking(rampOfPeaks(10)).post(publisher, 0);
    ASSERT_EQ(readAll(reader, 0).size(), 10u);

    // The reader stands at position 10, now ahead of the sequence. Its next read gives nothing and
    // falls back to 3, so the peak posted at 3 arrives. Holding on to 10, it would miss everything
    // until the sequence had caught up.
    poke<std::uint64_t>(block(), channelAt(0), 3);
    EXPECT_TRUE(readAll(reader, 0).empty());
    windowsPeaking({0.5f}).post(publisher, 0);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.5f});
}

// ---------------------------------------------------------------------------

using BusListenerTest = Bus;

// In milliseconds. The tests hand the time in rather than read a clock, so ages are exact to the
// millisecond, and the value is large enough to subtract from.
constexpr std::int64_t t0 = 1'000'000;

TEST_F(BusListenerTest, ClaimKeepsOneSlotAndReleaseClearsIt) {
    {
        BusListener listener(mapping);
        listener.claim(2, t0);
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(0)) % 2, 1u); // ids are odd, so never 0
        EXPECT_EQ(peek<std::int32_t>(block(), slotAt(0) + slotLetter), 2);
        EXPECT_EQ(peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat), t0);

        // A second claim with another letter rewrites the slot the listener already has; slot 1
        // stays empty, and the old letter loses its count at once.
        listener.claim(3, t0 + 1500);
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(1)), 0u);
        EXPECT_EQ(listenerCount(mapping, 2, t0 + 1500), 0u);
        // The heartbeat is now t0 + 1500, so at t0 + 2499 it is 999 ms old and still live.
        EXPECT_EQ(listenerCount(mapping, 3, t0 + 2499), 1u);

        listener.release();
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(0)), 0u);
        EXPECT_EQ(peek<std::int32_t>(block(), slotAt(0) + slotLetter), -1);
        EXPECT_EQ(peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat), 0);
        // Releasing without a slot does nothing, and the listener can claim again afterwards.
        listener.release();

        listener.claim(1, t0 + 1600);
        EXPECT_EQ(listenerCount(mapping, 1, t0 + 1600), 1u);
    }
    // The destructor gave the slot back. At this time the heartbeat would still be live, so the
    // zero cannot come from its age.
    EXPECT_EQ(listenerCount(mapping, 1, t0 + 1600), 0u);
}

TEST_F(BusListenerTest, SilentListenersDropOutThenLoseTheirSlots) {
    BusListener silent(mapping);
    BusListener sleeper(mapping);
    silent.claim(0, t0);
    sleeper.claim(0, t0);
    // A heartbeat counts while it is less than 1000 ms old. Falling out of the count does not free
    // the slot yet; that takes longer, as the claims below show.
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 999), 2u);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 1000), 0u);

    // Thirty listeners beside the two silent ones fill all 32 slots. A deque never moves its
    // elements when it grows at the end, so each listener stays in place while it holds its slot.
    std::deque<BusListener> others;
    for (int i = 0; i < 30; ++i)
        others.emplace_back(mapping).claim(1, t0 + 2000);
    BusListener first(mapping);
    BusListener second(mapping);
    // At 2000 ms the silent slots are still kept for their owners, so this claim finds nothing and
    // the count stays 0.
    first.claim(0, t0 + 2000);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 2000), 0u);
    // The claim that failed puts off the next search by claimRetryMs, so an earlier retry would
    // not look at all. By this time the two old heartbeats have expired and their slots can be
    // taken over.
    const std::int64_t later = t0 + 2000 + bus::claimRetryMs;
    first.claim(0, later);
    second.claim(0, later);
    EXPECT_EQ(listenerCount(mapping, 0, later), 2u);

    // Waking to find their slots taken and none free, the old owners must
    // leave the new ones alone.
    silent.release();
    sleeper.claim(3, later);
    // A release or a claim that trusted a remembered slot number would have wiped or relabelled
    // one of the two new listeners, and this count would drop below 2.
    EXPECT_EQ(listenerCount(mapping, 0, later), 2u);
    EXPECT_EQ(listenerCount(mapping, 3, later), 0u);
    EXPECT_EQ(listenerCount(mapping, 1, later), 30u);
}

// Claimed in an order in which no claimer finds another's heartbeat too far
// in its future, or too old, to leave the slot alone.
TEST_F(BusListenerTest, CountIgnoresOtherLettersAndOldHeartbeats) {
    std::deque<BusListener> listeners;
    const struct {
        int letter;
        std::int64_t heartbeat;
    } claims[] = {{2, t0 - 1500}, {0, t0 - 1000}, {0, t0}, {1, t0 - 999}, {0, t0 + 5}};
    for (const auto& claim : claims)
        listeners.emplace_back(mapping).claim(claim.letter, claim.heartbeat);
    listeners.emplace_back(mapping).claim(3, t0);
    listeners.back().release();

    // The heartbeats t0 and t0 + 5 count; the one at t0 - 1000 is just too old. Being slightly
    // ahead is allowed, since another listener may read the clock a moment after the caller did.
    EXPECT_EQ(listenerCount(mapping, 0, t0), 2u);
    EXPECT_EQ(listenerCount(mapping, 1, t0), 1u);
    EXPECT_EQ(listenerCount(mapping, 2, t0), 0u);
    EXPECT_EQ(listenerCount(mapping, 3, t0), 0u);
    // A released slot holds -1 as its letter, so asking for -1 must not count the free slots.
    EXPECT_EQ(listenerCount(mapping, -1, t0), 0u);
}

// Anyone of the user can write the block. A heartbeat further ahead of the
// clock than a moment's delay is no listener's: it neither counts nor keeps
// its slot from a real listener.
TEST_F(BusListenerTest, HeartbeatsFromTheFutureAreStale) {
    // The first value is just past the tolerated lead. The last two lie so low that t0 minus the
    // heartbeat does not fit in 64 signed bits; wrapped round it would be negative and look
    // younger than any limit.
    for (const std::int64_t heartbeat :
         {t0 + 1001, t0 + (std::int64_t{1} << 62), std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + t0 - 1}) {
        // All 32 slots are forged, so the real listener can only get in by taking one over. The
        // count of 1 afterwards is that listener alone.
        for (int slot = 0; slot < 32; ++slot) {
            poke<std::uint64_t>(block(), slotAt(slot), 0x1234567u);
            poke<std::int32_t>(block(), slotAt(slot) + slotLetter, 0);
            poke<std::int64_t>(block(), slotAt(slot) + slotHeartbeat, heartbeat);
        }
        EXPECT_EQ(listenerCount(mapping, 0, t0), 0u) << "heartbeat " << heartbeat;
        BusListener real(mapping);
        real.claim(0, t0);
        EXPECT_EQ(listenerCount(mapping, 0, t0), 1u) << "heartbeat " << heartbeat;
    }
}

// Searching all slots in every block would cost a listener beyond them more
// than its own ducking at small blocks: it looks again only a little later.
TEST_F(BusListenerTest, WithAllSlotsTakenANewcomerGoesUncountedAndLooksAgainLater) {
    std::deque<BusListener> listeners;
    for (int i = 0; i < 32; ++i)
        listeners.emplace_back(mapping).claim(0, t0);
    BusListener newcomer(mapping);
    newcomer.claim(1, t0);
    EXPECT_EQ(listenerCount(mapping, 0, t0), 32u);
    EXPECT_EQ(listenerCount(mapping, 1, t0), 0u);

    // There is a free slot from here on, yet the newcomer passes it by until claimRetryMs has gone
    // by since its failed search at t0. One millisecond earlier it is still uncounted.
    listeners.front().release();
    newcomer.claim(1, t0 + bus::claimRetryMs - 1);
    EXPECT_EQ(listenerCount(mapping, 1, t0 + bus::claimRetryMs - 1), 0u);
    newcomer.claim(1, t0 + bus::claimRetryMs);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + bus::claimRetryMs), 31u);
    EXPECT_EQ(listenerCount(mapping, 1, t0 + bus::claimRetryMs), 1u);
}

// ---------------------------------------------------------------------------

using PositionedPeaksTest = Bus;

// Peak k of a sender slot's ring, as the layout has it.
constexpr std::size_t positionedAt(int slot, std::int64_t k) {
    // The cast to unsigned keeps the index in range for peaks before zero: k = -1 gives 8191,
    // where the signed remainder would be -1. Peaks 8192 apart share a place, so peak 8192
    // overwrites peak 0.
    return senderAt(slot) + 64 + static_cast<std::size_t>(static_cast<std::uint64_t>(k) % 8192) * 8;
}

// A sender with a timeline: claims its slot, then posts the frames from position on.
struct TimedSender {
    explicit TimedSender(BusMapping& mapping) : publisher(mapping) {}
    // The position is that of the first frame on the host's timeline, and a peak's number is its
    // position divided by 32: frames from 3200 on start at peak 100. The slot has to be claimed
    // first, as positioned peaks are kept in the sender's own slot.
    void post(int letter, const Stereo& signal, std::int64_t position) {
        publisher.keepSlot(letter, t0);
        publisher.post(letter, signal.left.data(), signal.right.data(), static_cast<std::uint32_t>(signal.left.size()),
                       position);
    }
    static constexpr std::int64_t t0 = 1'000'000;
    BusPublisher publisher;
};

TEST_F(PositionedPeaksTest, SendersFoldByTheLoudestAtEachPositionWhateverTheirBlocks) {
    TimedSender first(mapping), second(mapping), elsewhere(mapping);
    const Stereo louderLater = windowsPeaking({0.25f, 0.75f, 0.125f, 0.5f});
    const Stereo louderFirst = windowsPeaking({0.5f, 0.25f, 0.375f, 0.25f});
    // Blocks that start anywhere: 40 frames, then the rest; the peaks belong to positions.
    const Stereo head{{louderFirst.left.begin(), louderFirst.left.begin() + 40},
                      {louderFirst.right.begin(), louderFirst.right.begin() + 40}};
    const Stereo tail{{louderFirst.left.begin() + 40, louderFirst.left.end()},
                      {louderFirst.right.begin() + 40, louderFirst.right.end()}};
    first.post(0, louderLater, 3200);
    second.post(0, head, 3200);
    // Position 3240 is where the head's 40 frames ended, so this goes on with the same run. Peak
    // 101 spans both blocks: its first 8 frames come from the head, the other 24 from here.
    second.post(0, tail, 3240);
    // As loud as can be, but on another letter: if it leaked into letter 0, every peak below would
    // read 1.
    elsewhere.post(1, windowsPeaking({1.0f, 1.0f, 1.0f, 1.0f}), 3200);

    PositionedPeaks peaks(mapping);
    // The senders are chosen here, by letter and by heartbeat; peakAt then answers from their
    // runs. For peak 100 it takes the larger of 0.25 and 0.5, for peak 101 of 0.75 and 0.25. No
    // value at all means that no run covers the peak, which is not the same as silence.
    peaks.gather(0, TimedSender::t0);
    EXPECT_EQ(peaks.peakAt(99), std::nullopt) << "before any run";
    EXPECT_EQ(peaks.peakAt(100), 0.5f);
    EXPECT_EQ(peaks.peakAt(101), 0.75f);
    EXPECT_EQ(peaks.peakAt(102), 0.375f);
    EXPECT_EQ(peaks.peakAt(103), 0.5f);
    EXPECT_EQ(peaks.peakAt(104), std::nullopt) << "not yet posted";
    peaks.gather(0, TimedSender::t0 + bus::listenerLiveMs);
    EXPECT_EQ(peaks.peakAt(101), std::nullopt) << "senders whose heartbeats are a second old";
}

// After a jump the run before stays readable, as a ducker's delayed audio is
// still in it; the one before that is gone, and so is the unfinished peak.
TEST_F(PositionedPeaksTest, AJumpKeepsThePreviousRunAndStartsAtItsPlaceInAPeak) {
    TimedSender sender(mapping);
    // This run covers peaks 0 and 1, the next one peak 200. The second jump, to frame 9616, pushes
    // this one out and leaves peak 200 as the run before.
    sender.post(2, windowsPeaking({0.25f, 0.5f}), 0);
    sender.post(2, windowsPeaking({0.75f}), 6400);
    // Sixteen frames from 9616 end at 9632, which is 301 times 32, so peak 300 is made from its
    // second half alone. The block after it fills only half of peak 301, which therefore is not
    // readable yet.
    const Stereo halfPeak{std::vector<float>(16, 0.125f), std::vector<float>(16, 0.0f)};
    sender.post(2, halfPeak, 9600 + 16); // a jump to the middle of peak 300
    sender.post(2, halfPeak, 9632);      // and on: peak 300 is complete
    PositionedPeaks peaks(mapping);
    peaks.gather(2, TimedSender::t0);
    EXPECT_EQ(peaks.peakAt(0), std::nullopt);
    EXPECT_EQ(peaks.peakAt(200), 0.75f);
    EXPECT_EQ(peaks.peakAt(300), 0.125f);
    EXPECT_EQ(peaks.peakAt(301), std::nullopt);
}

// Anyone of the user can write the block: entries of another lap, torn
// ones, levels that are no finite number >= 0 and forged runs read as
// nothing, or bounded.
TEST_F(PositionedPeaksTest, ForgedRunsAndEntriesReadAsNothing) {
    TimedSender sender(mapping);
    sender.post(3, windowsPeaking({0.5f, 0.5f}), 320); // peaks 10 and 11 in slot 0
    // A bad entry inside a run reads as 0, while a peak outside every believable run has no value.
    // The true run is from 10 up to but not including 12. With the end forged to 8204, a ring of
    // 8192 can reach back only to peak 12, so peak 11 is gone.
    const struct {
        std::size_t offset;
        std::uint64_t word;
        std::int64_t k;
        std::optional<float> reads;
    } forgeries[] = {
        {positionedAt(0, 10), taggedEntry(10 + 8192, std::bit_cast<std::uint32_t>(0.5f)), 10, 0.0f},
        {positionedAt(0, 10), taggedEntry(9, std::bit_cast<std::uint32_t>(0.5f)), 10, 0.0f},
        {positionedAt(0, 10), taggedEntry(10, 0x7FC00000u), 10, 0.0f},
        {positionedAt(0, 10), taggedEntry(10, std::bit_cast<std::uint32_t>(-1.0f)), 10, 0.0f},
        {positionedAt(0, 10), taggedEntry(10, 0x7F800000u), 10, 0.0f},
        {senderAt(0) + 32, std::uint64_t{1} << 63, 11, std::nullopt},                // run end far away
        {senderAt(0) + 24, static_cast<std::uint64_t>(-5), 11, 0.5f},                // run start before: still in it
        {senderAt(0) + 32, static_cast<std::uint64_t>(12 + 8192), 11, std::nullopt}, // beyond the ring's reach
    };
    for (const auto& forgery : forgeries) {
        // The true word is put back after each round, so every forgery is tried alone against an
        // otherwise sound slot.
        const auto kept = peek<std::uint64_t>(block(), forgery.offset);
        poke(block(), forgery.offset, forgery.word);
        PositionedPeaks peaks(mapping);
        peaks.gather(3, TimedSender::t0);
        EXPECT_EQ(peaks.peakAt(forgery.k), forgery.reads) << "word at " << forgery.offset;
        poke(block(), forgery.offset, kept);
    }
}

// A sender taking a slot another left (killed, its runs still there) starts
// from nothing: the old owner's peaks never read as its own.
TEST_F(PositionedPeaksTest, ASlotTakenOverForgetsItsFormerOwnersRuns) {
    {
        // The inner scope makes the destructor run before the takeover. It finds a foreign id in
        // the slot and leaves it as it is, runs included.
        TimedSender gone(mapping);
        gone.post(0, windowsPeaking({0.75f, 0.75f}), 0);
        poke<std::uint64_t>(block(), senderAt(0), 0x1234567u); // as if it were killed: the slot stays taken
    }
    // One millisecond past the expiry, so the next sender may take this slot; with a fresher
    // heartbeat it would have to use another, and the old runs would never be put to the test.
    poke<std::int64_t>(block(), senderAt(0) + 16, TimedSender::t0 - bus::slotExpiryMs - 1);
    BusPublisher taker(mapping);
    taker.keepSlot(0, TimedSender::t0);
    const Stereo frames = windowsPeaking({0.25f});
    // Frame 64 is the start of peak 2. To the slot this looks like a jump from the old run, which
    // must not be kept as the run before: peak 0 would then read 0.75.
    taker.post(0, frames.left.data(), frames.right.data(), 32, 64);
    PositionedPeaks peaks(mapping);
    peaks.gather(0, TimedSender::t0);
    EXPECT_EQ(peaks.peakAt(0), std::nullopt) << "the former owner's run";
    EXPECT_EQ(peaks.peakAt(2), 0.25f);
}

// ---------------------------------------------------------------------------

using BusProcessTest = Bus;

// The peer maps the bus itself and leaves without cleaning up, as a host
// that crashes would, so its slot stays claimed.
TEST_F(BusProcessTest, AnotherProcessPostsAndListensOnTheSameBus) {
    // Joined before the other process starts; a reader that joined afterwards would skip the peaks
    // it posted.
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 2).empty());
    const std::int64_t beforeStart = monotonicMs();

    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"post-and-listen", scratch.name()}), 0);

    EXPECT_EQ(readAll(reader, 2), (std::vector<float>{0.5f, 0.25f}));
    // Both processes read one clock.
    const auto heartbeat = peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat);
    // A clock that each process started for itself would put the peer's heartbeat outside these
    // two readings.
    EXPECT_GE(heartbeat, beforeStart);
    EXPECT_LE(heartbeat, monotonicMs());
    // Counted at the moment of the heartbeat itself, so the result does not depend on how long the
    // peer took to exit.
    EXPECT_EQ(listenerCount(mapping, 2, heartbeat), 1u);
}

} // namespace
} // namespace qop::bustest
