/*
 * Plays one plugin instance in real time inside a child process, as a small host would. The role
 * is set through parameter events, then each pass of the loop fills the input, processes a block,
 * writes the outcome to the report and sleeps until the next block is due. Senders are fed a kick
 * and duckers a constant level, so a ducker's gain can be read straight off its output. The loop
 * ends when a stop is requested or a block fails.
 */
#include "tests/stress/InstanceLoop.h"

#include "products/pumo/bus/DuckBusMapping.h"
#include "tests/host/TestHost.h"
#include "tests/stress/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace stress {

namespace {

enum : clap_id { Mode, Source = 4, SendTo = 5 };
constexpr double sendMode = 1;
constexpr double firstLetterSource = 2; // Listen To: Sidechain, Input, then A to D

constexpr double sampleRate = 48000.0;
constexpr std::uint32_t blockFrames = 512;
// 512 frames at 48 kHz last about 10.67 ms.
constexpr auto blockPeriod =
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(blockFrames / sampleRate));
// After a stall the loop carries on in real time instead of catching up in a burst.
constexpr auto mostLateness = std::chrono::milliseconds(100);

constexpr float trackLevel = 0.25f;
// A block ducked when its gain fell below -3 dB somewhere (the depth is -12 dB).
constexpr float duckedGain = 0.70794578f;

// A kick every half second: 40 ms of a decaying 60 Hz sine.
float kick(std::uint64_t frame) {
    // The phase comes from the running frame number, so a kick continues across block borders. Of
    // every 24000 frames the first 1920 sound; by their end the envelope has fallen to exp(-2.4),
    // about 0.09.
    const std::uint64_t t = frame % 24000;
    if (t >= 1920)
        return 0.0f;
    const float s = static_cast<float>(t) / 48000.0f;
    return 0.9f * std::exp(-s * 60.0f) * std::sin(2.0f * 3.14159265f * 60.0f * s);
}

// Letters count from 0, so a ducker on letter 1 gets Source 3, which is B.
void setRole(testhost::InputEvents& events, const Role& role) {
    if (role.part == Part::Sender)
        events.paramValue(0, Mode, sendMode).paramValue(0, SendTo, role.letter);
    else
        events.paramValue(0, Source, firstLetterSource + role.letter);
}

void fillInput(testhost::ProcessBuffers& buffers, const Role& role, std::uint64_t firstFrame) {
    for (std::uint32_t i = 0; i < blockFrames; ++i) {
        const float sample = role.part == Part::Sender ? kick(firstFrame + i) : trackLevel;
        buffers.input(0, 0)[i] = sample;
        buffers.input(0, 1)[i] = sample;
    }
}

// The input is a constant 0.25, so one sample below 0.25 * 0.708, about 0.177, is enough. The left
// channel will do, as both are fed the same.
bool ducked(testhost::ProcessBuffers& buffers) {
    const auto left = buffers.output(0, 0);
    return *std::min_element(left.begin(), left.end()) < trackLevel * duckedGain;
}

void tell(ProcessReport& report, bool duckedNow) {
    const std::int64_t now = qop::monotonicMs();
    // 0 means no block yet in this life, so the first time is written once and then kept.
    if (report.firstBlockMs.load() == 0)
        report.firstBlockMs = now;
    report.lastBlockMs = now;
    if (duckedNow)
        report.lastDuckedMs = now;
    ++report.blocks;
}

void waitForNextBlock(std::chrono::steady_clock::time_point& deadline) {
    // Counted from the previous deadline and not from now, so that small oversleeps do not add up.
    // A loop up to 100 ms late gets no sleep and catches up, about nine blocks at most; beyond
    // that the schedule restarts at the present.
    deadline += blockPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (now - deadline > mostLateness)
        deadline = now;
    std::this_thread::sleep_until(deadline);
}

} // namespace

// Returns 0 after a requested stop, 2 when the instance could not be set up and 3 when processing
// failed; the parent sees the number as the exit code.
int runInstance(const std::filesystem::path& module, const Role& role, ProcessReport& report) {
    auto loaded = tools::ClapModule::load(module);
    if (!loaded.value) {
        std::cerr << "bus_stress: " << loaded.error << "\n";
        return 2;
    }
    testhost::TestHost host;
    testhost::TestPlugin plugin(*loaded.value, host, "io.qe4.pumo");
    if (!plugin || !plugin.activate(sampleRate, 1, blockFrames) || !plugin.startProcessing()) {
        std::cerr << "bus_stress: the instance did not start\n";
        return 2;
    }
    testhost::ProcessBuffers buffers({2, 2}, {2}, blockFrames);
    testhost::InputEvents events;
    setRole(events, role);
    std::uint64_t frame = 0;
    for (auto deadline = std::chrono::steady_clock::now(); !stopRequested(); waitForNextBlock(deadline)) {
        fillInput(buffers, role, frame);
        testhost::OutputEvents out;
        if (testhost::process(plugin, blockFrames, buffers, events, out) == CLAP_PROCESS_ERROR) {
            std::cerr << "bus_stress: process failed\n";
            return 3;
        }
        // The role goes in with the first block only; later blocks carry no events.
        events.clear();
        frame += blockFrames;
        tell(report, role.part == Part::Ducker && ducked(buffers));
    }
    return 0;
}

} // namespace stress
