// The duck bus between threads: listeners claiming and releasing slots on
// their audio threads while a sender's editor counts them on the main
// thread, and a sender posting while a ducker reads. All on one mapping, so
// that every access meets at the same address.
#include "products/pumo/bus/DuckBus.h"
#include "tests/concurrency/PrivateBus.h"
#include "tests/concurrency/RaceHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int letterA = 0;
constexpr int letterB = 1;

TEST(BusRaceTest, CountSeesAtMostTheListenersThatClaimAndEachHoldsASlotOfItsOwn) {
    racetest::PrivateBus bus;
    ASSERT_NE(bus.mapping().block(), nullptr);
    qop::BusListener first(bus.mapping());
    qop::BusListener second(bus.mapping());
    std::atomic<int> listening{2};
    std::uint32_t mostCounted = 0;

    // Each listener's audio thread refreshes its slot every block and now
    // and then gives it up, as a switch to another source does.
    const auto listen = [&](qop::BusListener& listener) {
        for (int block = 0; block < 20000; ++block) {
            if (block % 64 == 63)
                listener.release();
            listener.claim(letterA, qop::monotonicMs());
        }
        listening.fetch_sub(1, std::memory_order_release);
    };
    racetest::runTogether(
        [&] {
            std::thread other([&] { listen(second); });
            listen(first);
            other.join();
        },
        [&] {
            while (listening.load(std::memory_order_acquire) > 0)
                mostCounted = std::max(mostCounted, qop::listenerCount(bus.mapping(), letterA, qop::monotonicMs()));
        });

    EXPECT_LE(mostCounted, 2u);
    EXPECT_EQ(qop::listenerCount(bus.mapping(), letterA, qop::monotonicMs()), 2u);
    EXPECT_EQ(qop::listenerCount(bus.mapping(), letterB, qop::monotonicMs()), 0u);
}

TEST(BusRaceTest, ReaderTakesOnlyPostedPeaksOrNothingWhileTheSenderPosts) {
    racetest::PrivateBus bus;
    ASSERT_NE(bus.mapping().block(), nullptr);
    constexpr float peak = 0.5f;
    constexpr std::uint32_t blockFrames = 64;
    constexpr std::uint32_t maxValues = blockFrames / qop::bus::framesPerPeak + 2;
    std::atomic<bool> sending{true};
    std::uint64_t peaksRead = 0;
    std::vector<float> strays;
    std::uint32_t mostInOneRead = 0;
    // Joined before the sender starts, so the newest peaks are there for it at the end.
    qop::BusReader reader(bus.mapping());
    std::array<float, maxValues> levels{};
    ASSERT_EQ(reader.read(letterB, levels.data(), maxValues), 0u);

    racetest::runTogether(
        [&] {
            qop::BusPublisher publisher(bus.mapping());
            std::array<float, blockFrames> samples{};
            samples.fill(-peak);
            for (int block = 0; block < 40000; ++block)
                publisher.post(letterB, samples.data(), samples.data(), blockFrames);
            sending.store(false, std::memory_order_release);
        },
        [&] {
            bool more = true;
            while (more) {
                more = sending.load(std::memory_order_acquire);
                const std::uint32_t count = reader.read(letterB, levels.data(), maxValues);
                mostInOneRead = std::max(mostInOneRead, count);
                for (std::uint32_t i = 0; i < count; ++i) {
                    if (levels[i] == peak)
                        ++peaksRead;
                    else if (levels[i] != 0.0f)
                        strays.push_back(levels[i]);
                }
            }
        });

    EXPECT_TRUE(strays.empty()) << strays.front();
    EXPECT_LE(mostInOneRead, maxValues);
    EXPECT_GT(peaksRead, 0u);
}

} // namespace
