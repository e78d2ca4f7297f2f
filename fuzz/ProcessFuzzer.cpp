// Random blocks and events through the engine, split at their frames, with NaN,
// infinities, denormals and extremes in the audio and in the parameter
// values: finite input must give finite output in every block, and nothing
// may latch: afterwards, silence in Duck mode gives silence out and brings
// the gain back to 0 dB.
#include "fuzz/FuzzHost.h"
#include "products/pumo/tables/PumoParams.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr int maxBlocks = 32;
constexpr std::uint32_t maxBlockFrames = 1024;
constexpr std::uint32_t recoveryBlockFrames = 512;

std::string busName;

void removeBus() {
    qop::removeBusObject(busName);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "process fuzzer: %s\n", what);
    std::abort();
}

bool inputFinite(fuzz::AudioPorts& ports) {
    return fuzz::allFinite(ports.input(0)) && fuzz::allFinite(ports.input(1)) && fuzz::allFinite(ports.sidechain(0)) &&
           fuzz::allFinite(ports.sidechain(1));
}

bool outputFinite(const fuzz::AudioPorts& ports) {
    return fuzz::allFinite(ports.output(0)) && fuzz::allFinite(ports.output(1));
}

// From frame first on.
bool outputSilent(const fuzz::AudioPorts& ports, std::size_t first) {
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const std::span<const float> samples = ports.output(channel);
        for (std::size_t i = first; i < samples.size(); ++i)
            if (samples[i] != 0.0f)
                return false;
    }
    return true;
}

void processBlock(FuzzedDataProvider& data, fuzz::Session& session) {
    const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, maxBlockFrames);
    const auto sidechainChannels = data.ConsumeIntegralInRange<std::uint32_t>(0, 2);
    const bool inPlace = data.ConsumeBool();
    const bool nonFinite = data.ConsumeBool();
    fuzz::AudioPorts ports(frames, sidechainChannels, inPlace);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        fuzz::fillSignal(data, ports.input(channel), nonFinite);
        fuzz::fillSignal(data, ports.sidechain(channel), nonFinite);
    }
    const bool finite = inputFinite(ports);

    fuzz::EventList events;
    fuzz::addEvents(data, events, frames);
    std::optional<clap_event_transport> transport;
    if (data.ConsumeBool())
        transport = fuzz::fuzzTransport(data);
    if (data.ConsumeIntegralInRange(0, 15) == 0)
        session.reset();
    session.process(ports, events, transport ? &*transport : nullptr);
    if (finite && !outputFinite(ports))
        fail("finite input gave output that is no number");
}

// Silence, at the shortest release so that the check costs little (the
// release only sets the pace of the return); what a lookahead still held
// comes out first. The envelope lets go of even
// the loudest input within half a second; the gain then needs under 14 time
// constants of a third of the release to come from the deepest depth to
// within 0.0001 dB, where it lands on 0.
void expectRecovery(fuzz::Session& session, double sampleRate) {
    const double releaseMs = qop::pumoParams[qop::Release].min;
    const auto limit = static_cast<std::uint64_t>(sampleRate * (0.5 + 14.0 * releaseMs / 3000.0));
    fuzz::EventList toDuck;
    toDuck.paramValue(0, qop::Mode, 0.0);
    toDuck.paramValue(0, qop::Release, releaseMs);
    const fuzz::EventList none;
    for (std::uint64_t done = 0;; done += recoveryBlockFrames) {
        fuzz::AudioPorts silence(recoveryBlockFrames, 2, false);
        session.process(silence, done == 0 ? toDuck : none, nullptr);
        const std::uint64_t delayed = session.latency();
        if (!outputSilent(silence, static_cast<std::size_t>(std::min<std::uint64_t>(delayed > done ? delayed - done : 0,
                                                                                    recoveryBlockFrames))))
            fail("silence in gave sound out");
        if (session.engine().duckGain().gainDb() == 0.0f)
            return;
        if (done > limit + delayed)
            fail("the gain did not come back to 0 dB in silence");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A bus of this process alone: runs in parallel never meet.
    busName = "pumo-fuzz-process-" + std::to_string(::getpid());
    ::setenv("KIT_BUS", busName.c_str(), 1);
    std::atexit(removeBus);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const double sampleRate = fuzz::fuzzSampleRate(data);
    fuzz::Session session(sampleRate);
    for (int block = 0; block < maxBlocks && data.remaining_bytes() > 0; ++block)
        processBlock(data, session);
    expectRecovery(session, sampleRate);
    return 0;
}
