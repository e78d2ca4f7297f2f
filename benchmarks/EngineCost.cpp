// The instructions one instance of the built module spends on one path, for
// callgrind: every call into the measured instance goes through
// measuredProcess, and `valgrind --tool=callgrind --toggle-collect=measuredProcess`
// counts those calls alone (tools/compare/engine_cost.py runs the cases).
// The material is the cost comparison's kick and bass, 48 kHz.
//
// Usage: engine_cost PATH BLOCK_FRAMES SECONDS [LISTENERS [MODULE]]
//   PATH is duck-letter (the bass ducks on A, where the kick sends),
//   duck-letter-ahead (the same with Lookahead, the timeline playing),
//   duck-sidechain (the kick on the bass's sidechain), duck-input, send
//   (the kick's sender) or send-ahead (the same with Lookahead, the timeline
//   playing). LISTENERS other duckers on A take listener slots
//   before the measured one starts. MODULE is another build's Pumo.clap.
#include "products/pumo/tables/PumoParams.h"
#include "tools/compare/KickAndBass.h"
#include "tools/host/ModuleLoader.h"
#include "tools/render/PrivateBus.h"
#include "tools/render/RenderHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double duckMode = 0, sendMode = 1;
constexpr double sourceSidechain = 0, sourceInput = 1, sourceA = 2;
constexpr double sendToA = 0;
constexpr double lookaheadOff = 0, lookaheadOn = 1;
// Well inside the second for which a heartbeat keeps a listener counted.
constexpr auto listenerRefresh = std::chrono::milliseconds(250);

enum class Path { DuckLetter, DuckLetterAhead, DuckSidechain, DuckInput, Send, SendAhead };

struct Options {
    Path path = Path::DuckLetter;
    std::uint32_t blockFrames = render::blockFrames;
    long seconds = 60;
    int listeners = 0;
    std::string module = PUMO_CLAP_PATH;
};

struct Track {
    std::vector<float> left, right;

    render::InputChannels at(std::size_t frame) const { return {left.data() + frame, right.data() + frame}; }
};

struct Material {
    Track kick, bass;

    explicit Material(std::size_t frames) {
        for (Track* track : {&kick, &bass}) {
            track->left.resize(frames);
            track->right.resize(frames);
        }
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const auto f = static_cast<long>(frame);
            kick.left[frame] = kick.right[frame] = kickandbass::kick(f);
            bass.left[frame] = kickandbass::bass(f, kickandbass::bassLeftSide);
            bass.right[frame] = kickandbass::bass(f, kickandbass::bassRightSide);
        }
    }
};

// The timeline playing at a frame of the material.
clap_event_transport_t playingAt(std::size_t frame) {
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.song_pos_seconds =
        static_cast<clap_sectime>(static_cast<double>(frame) / kickandbass::sampleRate * CLAP_SECTIME_FACTOR);
    return transport;
}

[[noreturn]] void usage() {
    std::fprintf(
        stderr,
        "usage: engine_cost duck-letter|duck-letter-ahead|duck-sidechain|duck-input|send|send-ahead BLOCK_FRAMES "
        "SECONDS "
        "[LISTENERS [MODULE]]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    if (argc < 4 || argc > 6)
        usage();
    Options options;
    const std::string_view path = argv[1];
    if (path == "duck-letter")
        options.path = Path::DuckLetter;
    else if (path == "duck-letter-ahead")
        options.path = Path::DuckLetterAhead;
    else if (path == "duck-sidechain")
        options.path = Path::DuckSidechain;
    else if (path == "duck-input")
        options.path = Path::DuckInput;
    else if (path == "send")
        options.path = Path::Send;
    else if (path == "send-ahead")
        options.path = Path::SendAhead;
    else
        usage();
    const long block = std::atol(argv[2]);
    options.seconds = std::atol(argv[3]);
    options.listeners = argc >= 5 ? std::atoi(argv[4]) : 0;
    if (argc == 6)
        options.module = argv[5];
    if (block < 1 || block > static_cast<long>(render::blockFrames) || options.seconds < 1 || options.listeners < 0)
        usage();
    options.blockFrames = static_cast<std::uint32_t>(block);
    return options;
}

std::vector<render::ParamValue> settingsOf(Path path) {
    switch (path) {
    case Path::DuckLetter:
        return {{qop::Mode, duckMode}, {qop::Source, sourceA}, {qop::Lookahead, lookaheadOff}};
    case Path::DuckLetterAhead:
        return {{qop::Mode, duckMode}, {qop::Source, sourceA}, {qop::Lookahead, lookaheadOn}};
    case Path::DuckSidechain:
        return {{qop::Mode, duckMode}, {qop::Source, sourceSidechain}};
    case Path::DuckInput:
        return {{qop::Mode, duckMode}, {qop::Source, sourceInput}};
    case Path::Send:
        return {{qop::Mode, sendMode}, {qop::SendTo, sendToA}, {qop::Lookahead, lookaheadOff}};
    case Path::SendAhead:
        break;
    }
    return {{qop::Mode, sendMode}, {qop::SendTo, sendToA}, {qop::Lookahead, lookaheadOn}};
}

} // namespace

// Not inlined and outside any namespace, so that callgrind finds it by this name.
[[gnu::noinline]] void measuredProcess(render::PluginInstance& instance, render::InputChannels input,
                                       render::InputChannels sidechain, render::OutputChannels output,
                                       std::uint32_t frames, std::span<const render::ParamValue> changes,
                                       const clap_event_transport_t* transport) {
    instance.process(input, sidechain, output, frames, changes, -1, transport);
}

namespace {

// Duckers on A that keep their listener slots by a one-frame block now and then.
class Listeners {
public:
    Listeners(const tools::ClapModule& module, const clap_host_t& host, int count) {
        for (int i = 0; i < count; ++i) {
            render::PluginInstance& listener = instances_.emplace_back(module, host);
            listener.start(kickandbass::sampleRate);
        }
        refresh();
    }

    void keepSlots() {
        if (std::chrono::steady_clock::now() - lastRefresh_ >= listenerRefresh)
            refresh();
    }

private:
    void refresh() {
        std::array<float, 1> silence{}, out{};
        const render::InputChannels input{silence.data(), silence.data()};
        for (render::PluginInstance& listener : instances_)
            listener.process(input, input, {out.data(), out.data()}, 1, {}, -1);
        lastRefresh_ = std::chrono::steady_clock::now();
    }

    std::deque<render::PluginInstance> instances_; // instances stay where they were made
    std::chrono::steady_clock::time_point lastRefresh_;
};

int run(const Options& options) {
    const render::PrivateBus bus;
    auto loaded = tools::ClapModule::load(options.module);
    if (!loaded.value) {
        std::fprintf(stderr, "engine_cost: %s\n", loaded.error.c_str());
        return 1;
    }
    const tools::ClapModule& module = *loaded.value;
    const clap_host_t host = render::renderHost();
    const bool withSender = options.path == Path::DuckLetter || options.path == Path::DuckLetterAhead;
    const bool withTimeline = options.path == Path::DuckLetterAhead || options.path == Path::SendAhead;
    const bool sends = options.path == Path::Send;
    const std::size_t frames = static_cast<std::size_t>(options.seconds) * kickandbass::sampleRate;
    const Material material(frames);

    Listeners listeners(module, host, options.listeners);
    render::PluginInstance sender(module, host);
    render::PluginInstance measured(module, host);
    sender.start(kickandbass::sampleRate);
    measured.start(kickandbass::sampleRate);
    const std::vector<render::ParamValue> sendSettings = settingsOf(Path::Send);
    const std::vector<render::ParamValue> settings = settingsOf(options.path);
    std::vector<float> outL(options.blockFrames), outR(options.blockFrames);
    const render::OutputChannels output{outL.data(), outR.data()};

    std::size_t calls = 0, done = 0;
    for (; done + options.blockFrames <= frames; done += options.blockFrames, ++calls) {
        const std::span<const render::ParamValue> changes =
            calls == 0 ? settings : std::span<const render::ParamValue>{};
        const render::InputChannels kick = material.kick.at(done);
        const clap_event_transport_t playing = playingAt(done);
        const clap_event_transport_t* transport = withTimeline ? &playing : nullptr;
        if (withSender)
            sender.process(kick, kick, output, options.blockFrames, calls == 0 ? sendSettings : changes, -1, transport);
        measuredProcess(measured, sends ? kick : material.bass.at(done), kick, output, options.blockFrames, changes,
                        transport);
        listeners.keepSlots();
    }
    std::printf("calls %zu frames %zu\n", calls, done);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_cost: %s\n", error.what());
        return 1;
    }
}
