// Cost of the engine per stereo frame at 48 kHz in 512-frame blocks, on the
// render tool's demo (a kick on every beat over a held bass chord): the bass
// ducks, the kick is its source or sends, as in a session.
#include "kit/core/FloatEnvironment.h"
#include "products/pumo/bus/DuckBus.h"
#include "products/pumo/engine/DuckEngine.h"
#include "products/pumo/tables/PumoParams.h"
#include "tools/render/DemoSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint32_t blockFrames = 512;
constexpr double duckMode = 0, sendMode = 1;
constexpr double sourceSidechain = 0, sourceInput = 1, sourceA = 2;

const render::DemoTracks& demo() {
    static const render::DemoTracks tracks = render::makeDemo();
    return tracks;
}

// Walks through the demo block by block, from the start again at its end.
class DemoBlocks {
public:
    void next() {
        position_ += blockFrames;
        if (position_ + blockFrames > render::demoFrames)
            position_ = 0;
    }
    kit::ProcessBlock bass(bool withSidechain) {
        const render::StereoSignal& kick = demo().kick;
        const render::StereoSignal& bass = demo().bass;
        return {bass.left.data() + position_,
                bass.right.data() + position_,
                outL_.data(),
                outR_.data(),
                blockFrames,
                withSidechain ? kick.left.data() + position_ : nullptr,
                withSidechain ? kick.right.data() + position_ : nullptr,
                {}};
    }
    kit::ProcessBlock kick() {
        const render::StereoSignal& kick = demo().kick;
        return {kick.left.data() + position_,
                kick.right.data() + position_,
                sendL_.data(),
                sendR_.data(),
                blockFrames,
                nullptr,
                nullptr,
                {}};
    }
    const float* output() const { return outL_.data(); }

private:
    std::size_t position_ = 0;
    std::vector<float> outL_ = std::vector<float>(blockFrames);
    std::vector<float> outR_ = std::vector<float>(blockFrames);
    std::vector<float> sendL_ = std::vector<float>(blockFrames);
    std::vector<float> sendR_ = std::vector<float>(blockFrames);
};

std::string benchBus() {
    return "pumo-bench-" + std::to_string(::getpid());
}

// One ducker on the bass (or a sender on the kick, in Send mode); with a
// letter source a sender on the kick runs before it, as the bus needs.
void runEngine(benchmark::State& state, double mode, double source) {
    kit::ParamStore senderParams(qop::pumoParams), params(qop::pumoParams);
    qop::DuckEngine sender(senderParams, benchBus());
    qop::DuckEngine pumo(params, benchBus());
    senderParams.set(qop::Mode, sendMode);
    params.set(qop::Mode, mode);
    params.set(qop::Source, source);
    sender.activate(48000, 0);
    pumo.activate(48000, 0);
    const bool sends = mode == sendMode;
    const bool withSender = !sends && source >= sourceA;
    demo(); // made once, before the timing
    DemoBlocks blocks;
    const kit::DenormalGuard denormals; // as the host frame runs the engine
    for (auto _ : state) {
        if (withSender) {
            sender.process(blocks.kick());
        }
        pumo.process(sends ? blocks.kick() : blocks.bass(source == sourceSidechain));
        benchmark::DoNotOptimize(blocks.output());
        blocks.next();
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

void duckOnInput(benchmark::State& state) {
    runEngine(state, duckMode, sourceInput);
}
void duckOnSidechain(benchmark::State& state) {
    runEngine(state, duckMode, sourceSidechain);
}
// Includes the sender that keeps values coming on A: subtract sendOnly.
void duckOnLetterWithItsSender(benchmark::State& state) {
    runEngine(state, duckMode, sourceA);
}
void sendOnly(benchmark::State& state) {
    runEngine(state, sendMode, sourceA);
}

void busPostAndRead(benchmark::State& state) {
    qop::BusMapping mapping = qop::BusMapping::open(benchBus());
    qop::BusPublisher publisher(mapping);
    qop::BusReader reader(mapping);
    const render::StereoSignal& kick = demo().kick;
    float values[256];
    for (auto _ : state) {
        publisher.post(0, kick.left.data(), kick.right.data(), blockFrames);
        benchmark::DoNotOptimize(reader.read(0, values, blockFrames / 32 + 2));
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

BENCHMARK(duckOnInput);
BENCHMARK(duckOnSidechain);
BENCHMARK(duckOnLetterWithItsSender);
BENCHMARK(sendOnly);
BENCHMARK(busPostAndRead);

} // namespace
