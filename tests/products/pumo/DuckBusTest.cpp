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

    void post(BusPublisher& publisher, int letter, std::size_t from, std::size_t frames) const {
        publisher.post(letter, left.data() + from, right.data() + from, static_cast<std::uint32_t>(frames));
    }
    void post(BusPublisher& publisher, int letter) const { post(publisher, letter, 0, left.size()); }
};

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
    for (std::size_t k = 0; k < count; ++k)
        peaks.push_back(static_cast<float>(k + 1) / 1024.0f);
    return peaks;
}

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

    poke<std::uint64_t>(block(), channelAt(1), 77);
    EXPECT_EQ(peek<std::uint64_t>(sameName.block(), channelAt(1)), 77u);
    EXPECT_EQ(peek<std::uint64_t>(otherName.block(), channelAt(1)), 0u);
}

TEST_F(BusMappingTest, InvalidNamesAreUnavailableAndEveryOperationIsANoOp) {
    const std::string withNul = uniqueBusName("test") + std::string(1, '\0') + "x";
    for (const std::string& name :
         {std::string("a/b"), std::string("/"), std::string(201, 'x'), withNul, std::string()}) {
        BusMapping unavailable = BusMapping::open(name);
        EXPECT_EQ(unavailable.block(), nullptr) << "name of " << name.size() << " bytes";

        BusPublisher publisher(unavailable);
        windowsPeaking({0.5f}).post(publisher, 0);
        BusReader reader(unavailable);
        std::vector<float> buffer(4, -7.0f);
        EXPECT_EQ(reader.read(0, buffer.data(), 4), 0u);
        EXPECT_EQ(buffer, std::vector<float>(4, -7.0f));
        BusListener listener(unavailable);
        listener.claim(0, 1'000'000);
        EXPECT_EQ(listenerCount(unavailable, 0, 1'000'000), 0u);
        listener.release();
    }

    std::string longest = uniqueBusName("test");
    longest.resize(200, 'y');
    const ScratchBus bus(longest);
    EXPECT_NE(BusMapping::open(bus.name()).block(), nullptr);
}

TEST(BusNameFromEnvironment, NonEmptyValueElseTheDefault) {
    const testhost::ScopedVariable bus("KIT_BUS", "studio-b");
    EXPECT_EQ(busNameFromEnvironment(), "studio-b");
    testhost::setVariable("KIT_BUS", "");
    EXPECT_EQ(busNameFromEnvironment(), "qop-duck-bus-1");
    testhost::removeVariable("KIT_BUS");
    EXPECT_EQ(busNameFromEnvironment(), "qop-duck-bus-1");
}

// ---------------------------------------------------------------------------

using BusPublisherTest = Bus;

TEST_F(BusPublisherTest, PeaksOfThirtyTwoFramesCarryAcrossBlocks) {
    std::vector<float> peaks = rampOfPeaks(31);
    Stereo signal = windowsPeaking(peaks);
    signal.left.resize(1024);
    signal.right.resize(1024);
    signal.left[995] = 0.875f; // the 32nd window spans both blocks
    signal.right[1010] = -0.25f;

    BusPublisher publisher(mapping);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 1).empty());

    signal.post(publisher, 1, 0, 1000);
    EXPECT_EQ(sequenceOf(1), 31u);
    EXPECT_EQ(readAll(reader, 1), peaks);

    signal.post(publisher, 1, 1000, 23);
    EXPECT_EQ(sequenceOf(1), 31u);
    signal.post(publisher, 1, 1023, 1);
    EXPECT_EQ(sequenceOf(1), 32u);
    EXPECT_EQ(readAll(reader, 1), std::vector<float>{0.875f});
}

TEST_F(BusPublisherTest, PeaksLandAtTheSharedOffsets) {
    BusPublisher publisher(mapping);
    windowsPeaking({0.75f, 0.5f}).post(publisher, 2);
    EXPECT_EQ(peek<std::uint64_t>(block(), 4112), 2u);
    EXPECT_EQ(peek<std::uint64_t>(block(), 4120), taggedEntry(0, std::bit_cast<std::uint32_t>(0.75f)));
    EXPECT_EQ(peek<std::uint64_t>(block(), 4128), taggedEntry(1, std::bit_cast<std::uint32_t>(0.5f)));
}

TEST_F(BusPublisherTest, ChangingLetterDropsTheFramesGatheredForTheOldOne) {
    BusPublisher publisher(mapping);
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
    EXPECT_EQ(peek<std::uint64_t>(block(), entryAt(0, 0)), taggedEntry(0, std::bit_cast<std::uint32_t>(0.5f)));
}

// ---------------------------------------------------------------------------

using BusReaderTest = Bus;

TEST_F(BusReaderTest, LateJoinerAndNewLetterStartWithWhatComesNext) {
    BusPublisher publisher(mapping);
    windowsPeaking(rampOfPeaks(5)).post(publisher, 0);
    windowsPeaking(rampOfPeaks(3)).post(publisher, 1);

    BusReader reader(mapping);
    EXPECT_TRUE(readAll(reader, 0).empty());
    windowsPeaking({0.5f}).post(publisher, 0);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.5f});

    EXPECT_TRUE(readAll(reader, 1).empty());
    windowsPeaking({0.25f}).post(publisher, 1);
    EXPECT_EQ(readAll(reader, 1), std::vector<float>{0.25f});
}

TEST_F(BusReaderTest, IdleReaderGetsOnlyTheNewestThatFit) {
    const std::vector<float> peaks = rampOfPeaks(300);
    BusPublisher publisher(mapping);
    for (const std::uint32_t maxValues : {1u, 10u, 256u, 1000u}) {
        BusReader reader(mapping);
        ASSERT_TRUE(readAll(reader, 3).empty());
        windowsPeaking(peaks).post(publisher, 3);

        std::vector<float> buffer(300, -7.0f);
        const std::uint32_t count = reader.read(3, buffer.data(), maxValues);
        const std::uint32_t expected = std::min(maxValues, 256u);
        ASSERT_EQ(count, expected) << "max " << maxValues;
        EXPECT_EQ(std::vector<float>(buffer.begin(), buffer.begin() + count),
                  std::vector<float>(peaks.end() - count, peaks.end()))
            << "max " << maxValues;
        EXPECT_EQ(std::vector<float>(buffer.begin() + count, buffer.end()), std::vector<float>(300 - count, -7.0f))
            << "max " << maxValues;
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

    poke<std::uint64_t>(block(), channelAt(0), 257);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.0f});
}

TEST_F(BusReaderTest, TagHoldsTheLowWordOfTheSequence) {
    constexpr std::uint64_t afterFourBillion = 0x1'0000'00FFull;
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
    const std::vector<std::uint32_t> levelBits = {0x7FC00000u,
                                                  0xFFC00001u,
                                                  0x7F800000u,
                                                  0xFF800000u,
                                                  std::bit_cast<std::uint32_t>(-1.0f),
                                                  0x80000001u,
                                                  std::bit_cast<std::uint32_t>(0.25f)};
    for (std::uint64_t position = 0; position < levelBits.size(); ++position)
        poke(block(), entryAt(1, position), taggedEntry(position, levelBits[position]));
    poke<std::uint64_t>(block(), channelAt(1), levelBits.size());

    EXPECT_EQ(readAll(reader, 1), (std::vector<float>{0, 0, 0, 0, 0, 0, 0.25f}));
}

TEST_F(BusReaderTest, SequenceRewoundBelowThePositionResyncs) {
    BusPublisher publisher(mapping);
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 0).empty());
    windowsPeaking(rampOfPeaks(10)).post(publisher, 0);
    ASSERT_EQ(readAll(reader, 0).size(), 10u);

    poke<std::uint64_t>(block(), channelAt(0), 3);
    EXPECT_TRUE(readAll(reader, 0).empty());
    windowsPeaking({0.5f}).post(publisher, 0);
    EXPECT_EQ(readAll(reader, 0), std::vector<float>{0.5f});
}

// ---------------------------------------------------------------------------

using BusListenerTest = Bus;

constexpr std::int64_t t0 = 1'000'000;

TEST_F(BusListenerTest, ClaimKeepsOneSlotAndReleaseClearsIt) {
    {
        BusListener listener(mapping);
        listener.claim(2, t0);
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(0)) % 2, 1u); // ids are odd, so never 0
        EXPECT_EQ(peek<std::int32_t>(block(), slotAt(0) + slotLetter), 2);
        EXPECT_EQ(peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat), t0);

        listener.claim(3, t0 + 1500);
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(1)), 0u);
        EXPECT_EQ(listenerCount(mapping, 2, t0 + 1500), 0u);
        EXPECT_EQ(listenerCount(mapping, 3, t0 + 2499), 1u);

        listener.release();
        EXPECT_EQ(peek<std::uint64_t>(block(), slotAt(0)), 0u);
        EXPECT_EQ(peek<std::int32_t>(block(), slotAt(0) + slotLetter), -1);
        EXPECT_EQ(peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat), 0);
        listener.release();

        listener.claim(1, t0 + 1600);
        EXPECT_EQ(listenerCount(mapping, 1, t0 + 1600), 1u);
    }
    EXPECT_EQ(listenerCount(mapping, 1, t0 + 1600), 0u);
}

TEST_F(BusListenerTest, SilentListenersDropOutThenLoseTheirSlots) {
    BusListener silent(mapping);
    BusListener sleeper(mapping);
    silent.claim(0, t0);
    sleeper.claim(0, t0);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 999), 2u);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 1000), 0u);

    std::deque<BusListener> others;
    for (int i = 0; i < 30; ++i)
        others.emplace_back(mapping).claim(1, t0 + 2000);
    BusListener first(mapping);
    BusListener second(mapping);
    first.claim(0, t0 + 2000);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + 2000), 0u);
    const std::int64_t later = t0 + 2000 + bus::claimRetryMs;
    first.claim(0, later);
    second.claim(0, later);
    EXPECT_EQ(listenerCount(mapping, 0, later), 2u);

    // Waking to find their slots taken and none free, the old owners must
    // leave the new ones alone.
    silent.release();
    sleeper.claim(3, later);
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

    EXPECT_EQ(listenerCount(mapping, 0, t0), 2u);
    EXPECT_EQ(listenerCount(mapping, 1, t0), 1u);
    EXPECT_EQ(listenerCount(mapping, 2, t0), 0u);
    EXPECT_EQ(listenerCount(mapping, 3, t0), 0u);
    EXPECT_EQ(listenerCount(mapping, -1, t0), 0u);
}

// Anyone of the user can write the block. A heartbeat further ahead of the
// clock than a moment's delay is no listener's: it neither counts nor keeps
// its slot from a real listener.
TEST_F(BusListenerTest, HeartbeatsFromTheFutureAreStale) {
    for (const std::int64_t heartbeat :
         {t0 + 1001, t0 + (std::int64_t{1} << 62), std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() + t0 - 1}) {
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

    listeners.front().release();
    newcomer.claim(1, t0 + bus::claimRetryMs - 1);
    EXPECT_EQ(listenerCount(mapping, 1, t0 + bus::claimRetryMs - 1), 0u);
    newcomer.claim(1, t0 + bus::claimRetryMs);
    EXPECT_EQ(listenerCount(mapping, 0, t0 + bus::claimRetryMs), 31u);
    EXPECT_EQ(listenerCount(mapping, 1, t0 + bus::claimRetryMs), 1u);
}

// ---------------------------------------------------------------------------

using BusProcessTest = Bus;

// The peer maps the bus itself and leaves without cleaning up, as a host
// that crashes would, so its slot stays claimed.
TEST_F(BusProcessTest, AnotherProcessPostsAndListensOnTheSameBus) {
    BusReader reader(mapping);
    ASSERT_TRUE(readAll(reader, 2).empty());
    const std::int64_t beforeStart = monotonicMs();

    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"post-and-listen", scratch.name()}), 0);

    EXPECT_EQ(readAll(reader, 2), (std::vector<float>{0.5f, 0.25f}));
    // Both processes read one clock.
    const auto heartbeat = peek<std::int64_t>(block(), slotAt(0) + slotHeartbeat);
    EXPECT_GE(heartbeat, beforeStart);
    EXPECT_LE(heartbeat, monotonicMs());
    EXPECT_EQ(listenerCount(mapping, 2, heartbeat), 1u);
}

} // namespace
} // namespace qop::bustest
