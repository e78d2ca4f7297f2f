// The editor's changes on the main thread against process and flush on the
// audio thread: the change ring that carries gestures and values to the
// host, and the parameter values both threads read and write.
#include "products/pumo/tables/PumoParams.h"
#include "tests/concurrency/RaceHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int gestures = 200;
constexpr int valuesPerGesture = 250;
constexpr int valueCount = gestures * valuesPerGesture;

// The k-th value of the drag storm; they only grow, so their order shows.
double mixValue(int k) {
    return 100.0 * k / valueCount;
}

// What the host automates meanwhile, on another parameter.
constexpr double automationLow = 25.0;
constexpr double automationHigh = 75.0;

struct HostSeen {
    std::vector<std::uint16_t> types; // of every event, in order
    std::vector<double> mixValues;
    std::vector<clap_id> otherIds; // any event not about Mix
};

void collect(const testhost::OutputEvents& out, HostSeen& seen) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const clap_event_header& header = out.at(i);
        seen.types.push_back(header.type);
        if (header.type == CLAP_EVENT_PARAM_VALUE) {
            const auto& value = out.as<clap_event_param_value>(i);
            if (value.param_id == qop::Mix)
                seen.mixValues.push_back(value.value);
            else
                seen.otherIds.push_back(value.param_id);
        } else if (out.as<clap_event_param_gesture>(i).param_id != qop::Mix) {
            seen.otherIds.push_back(out.as<clap_event_param_gesture>(i).param_id);
        }
    }
}

TEST(EditorChangeRaceTest, DragStormReachesTheHostInOrderWhileTheHostAutomates) {
    racetest::ActivePumo active;
    qop::Pumo& pumo = active.pumo();
    std::atomic<bool> editorDone{false};
    HostSeen seen;
    std::vector<double> sensitivityReads;

    racetest::runTogether(
        [&] {
            testhost::ProcessBuffers buffers({2}, {2}, 64);
            testhost::InputEvents in;
            testhost::OutputEvents out;
            // One block after the editor is done, as the next one would be.
            for (std::uint64_t block = 0;; ++block) {
                const bool last = editorDone.load(std::memory_order_acquire);
                in.clear();
                in.paramValue(0, qop::Sensitivity, block % 2 == 0 ? automationLow : automationHigh);
                out.clear();
                if (block % 3 == 2)
                    active.flush(in, out);
                else
                    active.process(buffers, in, out);
                collect(out, seen);
                if (last)
                    return;
            }
        },
        [&] {
            int k = 0;
            for (int gesture = 0; gesture < gestures; ++gesture) {
                pumo.beginEdit(qop::Mix);
                for (int step = 0; step < valuesPerGesture; ++step) {
                    pumo.setParam(qop::Mix, mixValue(++k));
                    sensitivityReads.push_back(pumo.params().get(qop::Sensitivity));
                }
                pumo.endEdit(qop::Mix);
            }
            editorDone.store(true, std::memory_order_release);
        });

    // A full ring may drop changes, but what arrives is what was sent, in order.
    ASSERT_FALSE(seen.mixValues.empty());
    int previous = 0;
    for (const double value : seen.mixValues) {
        const auto k = static_cast<int>(std::lround(value * valueCount / 100.0));
        ASSERT_EQ(value, mixValue(k));
        ASSERT_GT(k, previous);
        previous = k;
    }
    EXPECT_TRUE(seen.otherIds.empty());
    for (const std::uint16_t type : seen.types)
        EXPECT_TRUE(type == CLAP_EVENT_PARAM_VALUE || type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                    type == CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(pumo.params().get(qop::Mix), 100.0);
    for (const double read : sensitivityReads)
        ASSERT_TRUE(read == 50.0 || read == automationLow || read == automationHigh) << read;
}

TEST(EditorChangeRaceTest, EditorAndHostWritesOfOneParameterLandWhole) {
    racetest::ActivePumo active;
    qop::Pumo& pumo = active.pumo();
    constexpr int writes = 20000;
    std::atomic<bool> editorDone{false};
    std::vector<double> engineSide;
    std::vector<double> editorSide;
    const auto isWritten = [](double depth) { return depth == -12.0 || depth == -6.5 || depth == -30.25; };

    racetest::runTogether(
        [&] {
            testhost::ProcessBuffers buffers({2}, {2}, 32);
            testhost::InputEvents in;
            testhost::OutputEvents out;
            in.paramValue(0, qop::Depth, -30.25);
            while (!editorDone.load(std::memory_order_acquire)) {
                out.clear();
                active.process(buffers, in, out);
                engineSide.push_back(pumo.params().get(qop::Depth));
            }
        },
        [&] {
            for (int i = 0; i < writes; ++i) {
                pumo.setParam(qop::Depth, -6.5);
                editorSide.push_back(pumo.params().get(qop::Depth));
            }
            editorDone.store(true, std::memory_order_release);
        });

    for (const double depth : engineSide)
        ASSERT_TRUE(isWritten(depth)) << depth;
    for (const double depth : editorSide)
        ASSERT_TRUE(isWritten(depth)) << depth;
}

} // namespace
