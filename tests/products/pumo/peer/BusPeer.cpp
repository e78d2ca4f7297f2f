// The second process of the two-process duck bus tests; one role per run.
//   pumo_bus_peer post-and-listen BUS   maps the bus, posts the peaks 0.5 and 0.25 on C and
//                                       listens on C, then leaves without cleaning up, as a
//                                       host that crashes would, so its slot stays claimed
//   pumo_bus_peer send BUS              a Send instance of the built module on A plays one
//                                       block at 0.9
// Exit code 0 when the role ran.
#include "products/pumo/DuckBus.h"
#include "tests/host/Environment.h"
#include "tests/host/TestHost.h"

#include <cstdlib>
#include <exception>
#include <string_view>

namespace {

constexpr int letterC = 2;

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
    const testhost::ScopedVariable bus("KIT_BUS", busName);
    auto module = tools::ClapModule::load(PUMO_CLAP_PATH);
    if (!module.value)
        return 1;
    constexpr std::uint32_t frames = 512;
    testhost::TestHost host;
    testhost::TestPlugin sender(*module.value, host, "io.qe4.pumo");
    testhost::ProcessBuffers buffers({2, 2}, {2}, frames);
    testhost::InputEvents events;
    events.paramValue(0, 0, 1.0); // Mode: Send
    if (!sender.activate(48000.0))
        return 1;
    for (std::uint32_t i = 0; i < frames; ++i)
        buffers.input(0, 0)[i] = buffers.input(0, 1)[i] = 0.9f;
    testhost::OutputEvents out;
    return testhost::process(sender, frames, buffers, events, out) == CLAP_PROCESS_ERROR ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string_view role = argv[1];
    try {
        if (role == "post-and-listen")
            return postAndListen(argv[2]);
        if (role == "send")
            return send(argv[2]);
    } catch (const std::exception&) {
        return 1;
    }
    return 2;
}
