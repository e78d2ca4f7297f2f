// The shipped Duck path through the processing frame against its
// frame-by-frame definition, with parameter changes inside host blocks.
#include "kit/core/FloatEnvironment.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/host/TestHost.h"
#include "tests/products/pumo/engine/EngineSignals.h"
#include "tests/products/pumo/engine/ReferenceEngine.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace pumotest;

// Feeds random blocks with timed parameter events to the plug-in's CLAP process call and compares
// every output frame with ReferenceEngine, which gets the same audio cut at the event times. The
// reference reads a ParamStore of its own, and the test applies each event to it by hand, so both
// sides must see the same changes in the same order. The fixture's bus and host outlive the
// instances and senders that each test creates locally.
class FrameIdentity : public ::testing::Test {
protected:
    pumotest::UniqueBus bus{"frame-identity"};
    testhost::TestHost host;
};

// Changes inside host blocks, through the processing frame, over blocks of
// 1, 16 and 512 frames and others: each takes effect at its own frame, as
// in a reference that is handed the pieces between them.
TEST_F(FrameIdentity, ChangesInsideHostBlocksTakeEffectAtTheirFrames) {
    // The fixed seed makes a failure at a given block and frame repeatable. All the material comes
    // from this one sequence, so adding, removing or reordering draws changes everything after
    // them.
    Generator random(41);
    Sender onA(0);
    qop::Pumo pumo(host.clapHost(), &qop::pumoDescriptor);
    pumo.params().set(qop::Lookahead, 0); // the reference has no lookahead
    ASSERT_TRUE(pumo.clapActivate(sampleRate, 4096));
    kit::ParamStore referenceParams(qop::pumoParams);
    // Lookahead goes off in both stores before either side is activated, so neither starts with a
    // delay that the other lacks.
    referenceParams.set(qop::Lookahead, 0);
    pumotest::ReferenceEngine reference;
    reference.activate(sampleRate, referenceParams);
    std::uint64_t tracePointsSeen = 0;
    Generator::Voice track, kick;
    const kit::DenormalGuard denormals; // as the frame sets it for the shipped engine
    struct Change {
        std::uint32_t time;
        clap_id id;
        double value;
    };
    const auto randomChange = [&random](std::uint32_t frames) {
        // The time may fall up to 8 frames past the last valid one and more, since frames itself
        // is already outside the block. Such late events are part of what is tested.
        const auto time = static_cast<std::uint32_t>(random.integer(0, static_cast<int>(frames) + 8));
        switch (random.integer(0, 5)) {
        case 0:
            return Change{time, qop::Depth, random.uniform(-36.0, 0.0)};
        case 1:
            return Change{time, qop::Sensitivity, random.uniform(0.0, 100.0)};
        case 2:
            return Change{time, qop::Release, random.uniform(10.0, 1000.0)};
        case 3:
            // Half the draws give exactly 100, a value that a uniform draw would almost never hit.
            return Change{time, qop::Mix, random.chance(0.5) ? 100.0 : random.uniform(0.0, 100.0)};
        case 4:
            return Change{time, qop::Delta, static_cast<double>(random.integer(0, 1))};
        default:
            return Change{time, qop::Source, static_cast<double>(random.integer(0, 2))}; // Sidechain, Input, A
        }
    };
    for (int b = 0; b < 400; ++b) {
        for (Generator::Voice* voice : {&track, &kick})
            if (random.chance(0.25))
                random.change(*voice, Generator::Range::Any);
        // The sizes take turns by b % 4: 1, 16, 512, then a random one. The array is filled before
        // it is indexed, so blockFrames() draws from the generator in all 400 rounds, even where
        // its result is not used.
        const std::uint32_t frames = std::array{1u, 16u, 512u, random.blockFrames()}[b % 4];
        const Stereo sidechain = random.render(kick, frames);
        const Stereo input = random.render(track, frames);
        // The sender writes this block to the bus before either engine runs, so both find the same
        // peaks there when Source is A. It sends the sidechain's signal.
        onA.send(sidechain);
        std::vector<Change> changes(static_cast<std::size_t>(random.integer(0, 3)));
        for (Change& change : changes)
            change = randomChange(frames);
        // The order by time is what CLAP asks of an event list and what the cutting loop below
        // relies on. The sort is stable so that two changes of one parameter at one time keep
        // their order and the same one wins on both sides.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& first, const Change& second) { return first.time < second.time; });

        testhost::ProcessBuffers buffers({2, 2}, {2}, frames);
        std::copy(input.left.begin(), input.left.end(), buffers.input(0, 0).begin());
        std::copy(input.right.begin(), input.right.end(), buffers.input(0, 1).begin());
        std::copy(sidechain.left.begin(), sidechain.left.end(), buffers.input(1, 0).begin());
        std::copy(sidechain.right.begin(), sidechain.right.end(), buffers.input(1, 1).begin());
        testhost::InputEvents in;
        for (const Change& change : changes)
            in.paramValue(change.time, change.id, change.value);
        testhost::OutputEvents out;
        const clap_process process = testhost::processContext(buffers, frames, in.clapEvents(), out.clapEvents());
        pumo.clapPlugin()->process(pumo.clapPlugin(), &process);

        Stereo expected(frames);
        auto next = changes.begin();
        // Changes at or before start are applied first, then the piece runs up to the next change
        // or the block's end. With 512 frames and changes at 0, 100 and 515 the pieces are 0 to
        // 100 and 100 to 512. After the inner loop the next time lies beyond start, so a piece is
        // never empty and the loop always advances.
        for (std::uint32_t start = 0; start < frames;) {
            for (; next != changes.end() && next->time <= start; ++next)
                referenceParams.set(next->id, next->value);
            const std::uint32_t end = next != changes.end() ? std::min(next->time, frames) : frames;
            reference.process(referenceParams, {input.left.data() + start,
                                                input.right.data() + start,
                                                expected.left.data() + start,
                                                expected.right.data() + start,
                                                end - start,
                                                sidechain.left.data() + start,
                                                sidechain.right.data() + start,
                                                {}});
            start = end;
        }
        // Changes timed at or after the block's end, such as the one at 515 above, reach the
        // reference now, so that they hold from the first frame of the next block.
        for (; next != changes.end(); ++next)
            referenceParams.set(next->id, next->value);

        // The first differing frame ends the test, because both engines carry state forward and
        // later differences would say nothing new.
        for (std::uint32_t i = 0; i < frames; ++i)
            ASSERT_TRUE(sameBits(buffers.output(0, 0)[i], expected.left[i]) &&
                        sameBits(buffers.output(0, 1)[i], expected.right[i]))
                << "block " << b << " frame " << i << " of " << frames << ": " << buffers.output(0, 0)[i] << ", "
                << buffers.output(0, 1)[i] << " instead of " << expected.left[i] << ", " << expected.right[i];
        ASSERT_TRUE(sameTrace(pumo.engine().traceHistory(), reference.tracePoints(), tracePointsSeen)) << "block " << b;
    }
}

} // namespace
