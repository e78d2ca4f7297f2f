// The second process of the two-process duck bus tests; one role per run.
//   pumo_bus_peer post-and-listen BUS   maps the bus, posts the peaks 0.5 and 0.25 on C and
//                                       listens on C, then leaves without cleaning up, as a
//                                       host that crashes would, so its slot stays claimed
//   pumo_bus_peer send BUS              a Send instance of the built module on A plays one
//                                       block at 0.9
//   pumo_bus_peer send-in-turn BUS SIGNAL BLOCKS
//                                       a Send instance of the built module on A plays BLOCKS
//                                       blocks of SIGNAL ("silence" or "offbeat-kicks"), each
//                                       once the other sender on A has posted its block
//   pumo_bus_peer send-ahead BUS BLOCKS a Send instance of the built module on A plays BLOCKS
//                                       blocks of the kicks from the timeline's start, with
//                                       CLAP's transport: a host's cycles ahead of the ducker;
//                                       leaves without cleaning up, so its peaks stay readable
// Exit code 0 when the role ran.
#include "products/pumo/bus/DuckBus.h"
#include "tests/host/Environment.h"
#include "tests/host/TestHost.h"
#include "tests/products/pumo/SendersInTurn.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int letterC = 2;

// A Send instance of the built module on the named bus, activated, with its buffers.
class PeerSender {
public:
    PeerSender(const char* busName, std::uint32_t frames)
        : bus_("KIT_BUS", busName), module_(tools::ClapModule::load(PUMO_CLAP_PATH)), buffers_({2, 2}, {2}, frames) {
        if (!module_.value)
            return;
        plugin_.emplace(*module_.value, host_, "io.qe4.pumo");
        events_.paramValue(0, 0, 1.0); // Mode: Send
        ready_ = plugin_->activate(48000.0) && plugin_->startProcessing();
    }
    bool ready() const { return ready_; }
    // A frame of the next block, on both sides of the main input.
    void setInput(std::uint32_t frame, float value) {
        buffers_.input(0, 0)[frame] = buffers_.input(0, 1)[frame] = value;
    }
    // The next block, with the transport given; false on an error.
    bool process(std::uint32_t frames, const clap_event_transport* transport = nullptr) {
        testhost::OutputEvents out;
        const bool processed =
            testhost::process(*plugin_, frames, buffers_, events_, out, transport) != CLAP_PROCESS_ERROR;
        events_.clear();
        return processed;
    }

private:
    testhost::ScopedVariable bus_;
    tools::Loaded<tools::ClapModule> module_;
    testhost::TestHost host_;
    std::optional<testhost::TestPlugin> plugin_;
    testhost::ProcessBuffers buffers_;
    testhost::InputEvents events_;
    bool ready_ = false;
};

int postAndListen(const char* busName) {
    qop::BusMapping own = qop::BusMapping::open(busName);
    if (!own.block())
        return 1;
    std::vector<float> left(64), right(64);
    left[0] = 0.5f;
    right[32] = -0.25f;
    qop::BusPublisher publisher(own);
    publisher.post(letterC, left.data(), right.data(), 64);
    qop::BusListener listener(own);
    listener.claim(letterC, qop::monotonicMs());
    std::_Exit(0);
}

int send(const char* busName) {
    constexpr std::uint32_t frames = 512;
    PeerSender sender(busName, frames);
    if (!sender.ready())
        return 1;
    for (std::uint32_t i = 0; i < frames; ++i)
        sender.setInput(i, 0.9f);
    return sender.process(frames) ? 0 : 1;
}

int sendAhead(const char* busName, int blocks) {
    PeerSender sender(busName, pumotest::turnFrames);
    if (!sender.ready())
        return 1;
    for (int block = 0; block < blocks; ++block) {
        const std::uint64_t start = static_cast<std::uint64_t>(block) * pumotest::turnFrames;
        for (std::uint32_t i = 0; i < pumotest::turnFrames; ++i)
            sender.setInput(i, pumotest::lateKicks(start + i));
        const clap_event_transport transport = pumotest::playingAt(start);
        if (!sender.process(pumotest::turnFrames, &transport))
            return 1;
    }
    std::_Exit(0);
}

int sendInTurn(const char* busName, std::string_view signal, int blocks) {
    const pumotest::Signal input = pumotest::peerSignal(signal);
    if (!input)
        return 2;
    const qop::BusMapping watch = qop::BusMapping::open(busName);
    PeerSender sender(busName, pumotest::turnFrames);
    if (!watch.block() || !sender.ready())
        return 1;
    constexpr int letterA = 0;
    for (int block = 0; block < blocks; ++block) {
        // The other sender posts first in each turn.
        if (!pumotest::waitForPeaks(watch, letterA,
                                    (2 * static_cast<std::uint64_t>(block) + 1) * pumotest::peaksPerTurn))
            return 1;
        for (std::uint32_t i = 0; i < pumotest::turnFrames; ++i)
            sender.setInput(i, input(static_cast<std::uint64_t>(block) * pumotest::turnFrames + i));
        if (!sender.process(pumotest::turnFrames))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string_view role = argv[1];
    try {
        if (role == "send-in-turn" && argc == 5)
            return sendInTurn(argv[2], argv[3], std::stoi(argv[4]));
        if (role == "send-ahead" && argc == 4)
            return sendAhead(argv[2], std::stoi(argv[3]));
        if (argc != 3)
            return 2;
        if (role == "post-and-listen")
            return postAndListen(argv[2]);
        if (role == "send")
            return send(argv[2]);
    } catch (const std::exception&) {
        return 1;
    }
    return 2;
}
