// The engine's display feeds, written on the audio thread, against the
// editor's readers on the main thread: the histories of gains and of audio
// that the reduction curve and the waveform trace read while the engine
// writes on.
#include "kit/core/TraceHistory.h"
#include "kit/ui/ReductionCurve.h"
#include "kit/ui/WaveformTrace.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/concurrency/RaceHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace {

TEST(DisplayFeedRaceTest, ReductionCurveReadsTheGainsTheEngineWrites) {
    racetest::ActivePumo active;
    qop::Pumo& pumo = active.pumo();
    constexpr float depth = 24.0f;
    pumo.params().set(qop::Source, 1); // its own input: a steady tone keeps it ducking
    pumo.params().set(qop::Depth, -depth);
    kit::ui::ReductionCurve curve({0, 0, 200, 100}, pumo.engine().gainHistory(), depth);
    std::atomic<bool> engineDone{false};
    std::vector<float> taken;

    racetest::runTogether(
        [&] {
            testhost::ProcessBuffers buffers({2}, {2}, 64);
            for (std::size_t channel = 0; channel < 2; ++channel)
                std::ranges::fill(buffers.input(0, channel), 0.5f);
            const testhost::InputEvents none;
            testhost::OutputEvents out;
            for (int block = 0; block < 3000; ++block)
                active.process(buffers, none, out);
            engineDone.store(true, std::memory_order_release);
        },
        [&] {
            while (!engineDone.load(std::memory_order_acquire)) {
                curve.animate(kit::ui::ReductionCurve::stepSeconds);
                taken.push_back(curve.values().back());
            }
        });
    curve.animate(kit::ui::ReductionCurve::stepSeconds);
    taken.push_back(curve.values().back());

    for (const float reduction : taken) {
        ASSERT_GE(reduction, 0.0f);
        ASSERT_LE(reduction, depth + 1e-3f);
    }
    EXPECT_NEAR(*std::ranges::max_element(taken), depth, 0.1f);
}

// Point k carries k in every field, so a point read with another point's
// fields, or half overwritten, shows.
float levelOf(std::uint64_t k) {
    return static_cast<float>(k % 65536);
}

TEST(DisplayFeedRaceTest, TraceReaderNeverTakesATornOrOverwrittenPoint) {
    kit::TraceHistory history;
    history.prepare(1000.0); // one frame a point
    kit::ui::WaveformTrace trace(history);
    constexpr std::uint32_t blockFrames = 64;
    constexpr int blocks = 4000; // about 31 laps of the ring
    std::atomic<bool> engineDone{false};
    std::uint64_t checked = 0;
    std::uint64_t wrong = 0;

    const auto readNew = [&](std::uint64_t& next) {
        const std::uint64_t end = history.writeCount();
        for (std::uint64_t k = std::max(next, kit::TraceHistory::oldestIntact(end)); k < end; ++k) {
            if (const auto point = history.intactPoint(k)) {
                ++checked;
                if (point->min != levelOf(k) || point->max != levelOf(k) || point->beat != static_cast<double>(k))
                    ++wrong;
            }
        }
        next = end;
    };

    racetest::runTogether(
        [&] {
            std::array<float, blockFrames> samples{};
            kit::Transport transport;
            transport.playing = true;
            transport.tempo = 60000.0; // one beat a frame at 1 kHz
            for (std::uint64_t start = 0; start < std::uint64_t{blocks} * blockFrames; start += blockFrames) {
                for (std::uint32_t i = 0; i < blockFrames; ++i)
                    samples[i] = levelOf(start + i);
                transport.beats = static_cast<double>(start);
                history.feed(samples.data(), samples.data(), blockFrames, transport);
            }
            engineDone.store(true, std::memory_order_release);
        },
        [&] {
            std::uint64_t next = 0;
            while (!engineDone.load(std::memory_order_acquire)) {
                readNew(next);
                trace.update(1.0 / 60.0);
            }
        });

    EXPECT_EQ(wrong, 0u) << "of " << checked;
    // With the writer gone, all but the slot it would write next read intact.
    checked = 0;
    std::uint64_t fromStart = 0;
    readNew(fromStart);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(checked, kit::TraceHistory::capacity - 1);
}

} // namespace
