// Cost of the engine per stereo frame at 48 kHz in 512-frame blocks.
#include "products/pumo/DuckBus.h"
#include "products/pumo/Pumo.h"
#include "products/pumo/PumoParams.h"
#include "tools/host/SilentHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint32_t blockFrames = 512;

const clap_plugin_descriptor descriptor{{1, 2, 6}, "io.qe4.pumo", "Pumo", "Melvo", "", "", "", "1.0.0", "", nullptr};
const clap_host host = tools::silentHost("bench");

struct Signal {
    std::vector<float> left = std::vector<float>(blockFrames);
    std::vector<float> right = std::vector<float>(blockFrames);
    std::vector<float> outL = std::vector<float>(blockFrames);
    std::vector<float> outR = std::vector<float>(blockFrames);

    Signal() {
        for (std::uint32_t i = 0; i < blockFrames; ++i)
            left[i] = right[i] = 0.5f * std::sin(static_cast<float>(i) * 0.013f);
    }
    kit::ProcessBlock block() {
        return {left.data(), right.data(), outL.data(), outR.data(), blockFrames, nullptr, nullptr, {}};
    }
};

std::string benchBus() { return "pumo-bench-" + std::to_string(::getpid()); }

void runEngine(benchmark::State& state, double mode, double source, bool withSender) {
    ::setenv("KIT_BUS", benchBus().c_str(), 1);
    qop::Pumo sender(&host, &descriptor);
    qop::Pumo pumo(&host, &descriptor);
    sender.setParam(qop::Mode, 1);
    pumo.setParam(qop::Mode, mode);
    pumo.setParam(qop::Source, source);
    sender.activate(48000);
    pumo.activate(48000);
    Signal signal;
    for (auto _ : state) {
        if (withSender) { // keeps values coming on A; its cost is sendOnly's
            kit::ProcessBlock senderBlock = signal.block();
            sender.process(senderBlock);
        }
        kit::ProcessBlock block = signal.block();
        pumo.process(block);
        benchmark::DoNotOptimize(signal.outL.data());
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

void duckOnInput(benchmark::State& state) { runEngine(state, 0, 1, false); }
void duckOnLetterWithItsSender(benchmark::State& state) { runEngine(state, 0, 2, true); }
void sendOnly(benchmark::State& state) { runEngine(state, 1, 2, false); }

void busPostAndRead(benchmark::State& state) {
    qop::BusMapping mapping = qop::BusMapping::open(benchBus());
    qop::BusPublisher publisher(mapping);
    qop::BusReader reader(mapping);
    Signal signal;
    float values[256];
    for (auto _ : state) {
        publisher.post(0, signal.left.data(), signal.right.data(), blockFrames);
        benchmark::DoNotOptimize(reader.read(0, values, blockFrames / 32 + 2));
    }
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

BENCHMARK(duckOnInput);
BENCHMARK(duckOnLetterWithItsSender);
BENCHMARK(sendOnly);
BENCHMARK(busPostAndRead);

} // namespace
