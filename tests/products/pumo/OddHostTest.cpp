// Hosts at the edges of what CLAP allows, through the module: hosts that
// offer no extension at all, project loads while the audio thread runs,
// blocks of 0 and 1 frames, thin sidechains, and editors created twice,
// destroyed unshown, or still open when the instance goes.
#include "tests/products/pumo/ModuleFixture.h"
#include "tools/host/SilentHost.h"

#include "tests/host/HostWindow.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : clap_id { Mode, Depth, Sensitivity, Release, Source, SendTo, Mute, Mix, Delta };
constexpr double sendMode = 1, sourceSidechain = 0, sourceInput = 1;
constexpr std::uint32_t block = 512;

using Signal = std::function<float(std::uint64_t frame)>;

float tone(std::uint64_t frame) {
    return 0.3f * std::sin(0.013f * static_cast<float>(frame));
}
float constant(std::uint64_t) {
    return 0.25f;
}
// A kick every 2400 frames: a decaying 60 Hz sine.
float kicks(std::uint64_t frame) {
    const float t = static_cast<float>(frame % 2400) / 48000.0f;
    return 0.9f * std::exp(-t * 80.0f) * std::sin(2.0f * 3.14159265f * 60.0f * t);
}

float depthGain(float depthDb) {
    return std::exp(depthDb * 0.11512925f);
}

// The first frame at which two renderings part, if any: a short message where
// a comparison of the whole vectors would print thousands of samples.
std::optional<std::size_t> firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (left == a.end() && right == b.end())
        return std::nullopt;
    return static_cast<std::size_t>(left - a.begin());
}

// KIT_BUS naming a bus of this program alone; the shared block goes with it.
struct PrivateBus : pumotest::UniqueBus {
    PrivateBus() : pumotest::UniqueBus("odd-host") {}
};

// An instance for any clap_host, active and processing from construction
// until its destruction, which stops, deactivates and destroys it.
class Instance {
public:
    explicit Instance(const clap_host_t& host, const std::vector<std::uint32_t>& inputs = {2, 2})
        : buffers_(inputs, {2}, block) {
        const clap_plugin_factory_t* factory = pumotest::pumoModule().pluginFactory();
        plugin_.reset(factory->create_plugin(factory, &host, pumotest::pumoId));
        if (!plugin_ || !plugin_->init(plugin_.get()))
            throw std::runtime_error("the module made no instance");
        if (!plugin_->activate(plugin_.get(), 48000.0, 0, block) || !plugin_->start_processing(plugin_.get()))
            throw std::runtime_error("the instance did not start");
    }
    ~Instance() {
        plugin_->stop_processing(plugin_.get());
        plugin_->deactivate(plugin_.get());
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* get() const { return plugin_.get(); }
    template <class Extension> const Extension& ext(const char* id) const {
        return *static_cast<const Extension*>(plugin_->get_extension(plugin_.get(), id));
    }

    // A parameter event at frame 0 of the next process call.
    Instance& set(clap_id id, double value) {
        events_.paramValue(0, id, value);
        return *this;
    }

    // Every channel of an input port, frame i of the buffers.
    void feed(std::size_t port, std::uint32_t i, float sample) {
        for (std::size_t channel = 0; channel < buffers_.inputPorts()[port].channel_count; ++channel)
            buffers_.input(port, channel)[i] = sample;
    }
    std::span<float> output() { return buffers_.output(0, 0); }
    // What process is handed for an input port; a test may break it.
    clap_audio_buffer_t& inputPort(std::size_t port) { return buffers_.inputPorts()[port]; }
    float* inputChannel(std::size_t port, std::size_t channel) { return buffers_.input(port, channel).data(); }

    // One process call over the first frames of the buffers; without ports
    // the host hands over no audio at all.
    void run(std::uint32_t frames, bool withPorts = true) {
        const auto inputs = buffers_.inputPorts();
        const auto outputs = buffers_.outputPorts();
        testhost::OutputEvents out;
        clap_process_t context{-1, frames, nullptr, nullptr, nullptr, 0, 0, events_.clapEvents(), out.clapEvents()};
        if (withPorts) {
            context.audio_inputs = inputs.data();
            context.audio_outputs = outputs.data();
            context.audio_inputs_count = static_cast<std::uint32_t>(inputs.size());
            context.audio_outputs_count = static_cast<std::uint32_t>(outputs.size());
        }
        plugin_->process(plugin_.get(), &context);
        events_.clear();
    }

    // frames of output for the input (and, when the ports have one, the
    // sidechain), rendered in blocks of blockFrames.
    std::vector<float> render(std::uint64_t frames, std::uint32_t blockFrames, const Signal& input,
                              const Signal& sidechain) {
        std::vector<float> rendered;
        for (std::uint64_t start = 0; start < frames; start += blockFrames) {
            for (std::uint32_t i = 0; i < blockFrames; ++i) {
                feed(0, i, input(start + i));
                if (buffers_.inputPorts().size() > 1)
                    feed(1, i, sidechain(start + i));
            }
            run(blockFrames);
            rendered.insert(rendered.end(), output().begin(), output().begin() + blockFrames);
        }
        return rendered;
    }

    std::string save() const {
        testhost::OutputStream stream;
        ext<clap_plugin_state_t>(CLAP_EXT_STATE).save(get(), stream.clapStream());
        return stream.bytes;
    }
    bool load(std::string text) const {
        testhost::InputStream stream(std::move(text));
        return ext<clap_plugin_state_t>(CLAP_EXT_STATE).load(get(), stream.clapStream());
    }
    double value(clap_id id) const {
        double v = -1;
        ext<clap_plugin_params_t>(CLAP_EXT_PARAMS).get_value(get(), id, &v);
        return v;
    }

private:
    struct Destroy {
        void operator()(const clap_plugin_t* plugin) const noexcept { plugin->destroy(plugin); }
    };

    std::unique_ptr<const clap_plugin_t, Destroy> plugin_;
    testhost::ProcessBuffers buffers_;
    testhost::InputEvents events_;
};

testhost::TestHost::Offers nothingOffered() {
    return {false, false, false, false, false, false};
}

class OddHostTest : public ::testing::Test {
protected:
    PrivateBus bus;
};

TEST_F(OddHostTest, HostsOfferingNoExtensionGetTheWholePlugin) {
    testhost::TestHost bare;
    bare.offers = nothingOffered();
    const clap_host_t raw = tools::silentHost("raw");
    for (const clap_host_t* host : {bare.clapHost(), &raw}) {
        Instance instance(*host);
        instance.set(Source, sourceInput);
        const std::vector<float> out = instance.render(8 * block, block, constant, kicks);
        EXPECT_NEAR(out.back(), 0.25f * depthGain(-12.0f), 1e-4f);

        testhost::InputEvents in;
        in.paramValue(0, Depth, -24);
        testhost::OutputEvents flushed;
        instance.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)
            .flush(instance.get(), in.clapEvents(), flushed.clapEvents());
        EXPECT_EQ(instance.value(Depth), -24);

        EXPECT_NE(instance.save().find("depth=-24\n"), std::string::npos);
        EXPECT_TRUE(instance.load("kit-state 1\nmode=1\nui.zoom=2\n"));
        EXPECT_EQ(instance.value(Mode), sendMode);
    }
    EXPECT_FALSE(bare.extensionQueries.empty()); // it asked, was refused, and went on
    // Its latency went with the letter it listened to: the one request it makes.
    EXPECT_EQ(bare.restartRequests, 1);
    EXPECT_EQ(bare.processRequests + bare.callbackRequests, 0);
}

TEST_F(OddHostTest, ProjectLoadsWhileTheAudioThreadProcesses) {
    testhost::TestHost host;
    Instance instance(*host.clapHost());
    for (std::uint32_t i = 0; i < block; ++i)
        instance.feed(0, i, 0.25f);
    const std::string deepDuck = "kit-state 1\nmode=0\ndepth=-30\nsource=1\n";
    const std::string send = "kit-state 1\nmode=1\ndepth=-6\nmute=0\n";

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!stop.load()) {
            instance.run(block);
            ++blocks;
        }
    });
    while (blocks.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(instance.load(i % 2 == 0 ? send : deepDuck));
    stop = true;
    audio.join();
    EXPECT_EQ(instance.value(Depth), -30);
    EXPECT_EQ(host.paramRescans.size(), 200u);

    // Between blocks a load takes effect at the next block, without a reset.
    for (int b = 0; b < 40; ++b)
        instance.run(block);
    EXPECT_NEAR(instance.output()[block - 1], 0.25f * depthGain(-30.0f), 1e-4f);
    ASSERT_TRUE(instance.load(send));
    instance.run(block);
    EXPECT_EQ(instance.output()[0], 0.25f);
    EXPECT_EQ(instance.output()[block - 1], 0.25f);
}

TEST_F(OddHostTest, BlocksOfZeroAndOneFrameRenderAsOneLongBlock) {
    struct Case {
        const char* name;
        std::vector<std::pair<clap_id, double>> params;
    };
    const std::vector<Case> cases{
        {"duck on its input", {{Source, sourceInput}}},
        {"duck on the sidechain", {{Source, sourceSidechain}, {Release, 40}}},
        {"parallel delta", {{Source, sourceInput}, {Mix, 50}, {Delta, 1}}},
        {"muted sender", {{Mode, sendMode}, {Mute, 1}}},
    };
    const clap_host_t host = tools::silentHost("odd");
    const auto input = [](std::uint64_t f) { return tone(f) + kicks(f + 700); };
    for (const Case& c : cases) {
        Instance whole(host);
        Instance single(host);
        for (const auto& [id, value] : c.params) {
            whole.set(id, value);
            single.set(id, value);
        }
        single.run(0, false); // the parameters arrive in a block of no frames and no ports
        std::vector<float> framewise;
        for (std::uint64_t f = 0; f < 4 * block; ++f) {
            single.feed(0, 0, input(f));
            single.feed(1, 0, kicks(f));
            single.run(1);
            framewise.push_back(single.output()[0]);
            single.run(0);
        }
        EXPECT_EQ(firstDifference(framewise, whole.render(4 * block, block, input, kicks)), std::nullopt) << c.name;
    }
}

TEST_F(OddHostTest, ThinSidechainPortsBehaveAsTheirFullerKin) {
    const clap_host_t host = tools::silentHost("odd");
    const auto render = [&host](const std::vector<std::uint32_t>& ports, double source) {
        Instance instance(host, ports);
        instance.set(Source, source);
        return instance.render(16 * block, block, tone, kicks);
    };
    const std::vector<float> mono = render({2, 1}, sourceSidechain);
    EXPECT_EQ(firstDifference(mono, render({2, 2}, sourceSidechain)), std::nullopt);
    EXPECT_NE(firstDifference(mono, render({2}, sourceSidechain)), std::nullopt); // the one channel does duck
    EXPECT_EQ(firstDifference(render({2, 0}, sourceSidechain), render({2}, sourceInput)), std::nullopt);
}

// A sidechain whose channels cannot all be read counts as not connected: the
// ducker listens to its input, as if the port were not there.
TEST_F(OddHostTest, UnreadableSidechainsCountAsNotConnected) {
    const clap_host_t host = tools::silentHost("odd");
    const auto unconnected = [&host] {
        Instance instance(host, {2});
        instance.set(Source, sourceSidechain);
        return instance.render(16 * block, block, tone, kicks);
    }();
    struct Case {
        const char* name;
        std::uint32_t channels;
        bool first;
        bool second;
        bool array;
    };
    for (const Case& c :
         {Case{"second channel null", 2, true, false, true}, Case{"first channel null", 2, false, true, true},
          Case{"mono null", 1, false, false, true}, Case{"no channel array", 2, true, true, false}}) {
        Instance instance(host, {2, 2});
        std::array<float*, 2> channels{c.first ? instance.inputChannel(1, 0) : nullptr,
                                       c.second ? instance.inputChannel(1, 1) : nullptr};
        clap_audio_buffer_t& sidechain = instance.inputPort(1);
        sidechain.data32 = c.array ? channels.data() : nullptr;
        sidechain.channel_count = c.channels;
        instance.set(Source, sourceSidechain);
        EXPECT_EQ(firstDifference(instance.render(16 * block, block, tone, kicks), unconnected), std::nullopt)
            << c.name;
    }
}

// The editor tests of this file need the desktop of the test fixture.
class OddHostEditorTest : public OddHostTest {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
    }

    static const clap_plugin_gui_t& gui(const Instance& instance) {
        return instance.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    }

    static void fireTimers(testhost::TestHost& host, const Instance& instance, int times) {
        const auto& timers = instance.ext<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        for (int i = 0; i < times; ++i)
            for (const auto& [id, period] : std::map(host.timers))
                timers.on_timer(instance.get(), id);
    }

    // The window system has processed the editor's requests and the host window has count children.
    static bool settlesAt(const kittest::HostWindow& window, unsigned count) {
        return kittest::within(
            200, [] {}, [&] { return window.childCount() == count; });
    }
};

TEST_F(OddHostEditorTest, OpensForHostsOfferingNothing) {
    testhost::TestHost bare;
    bare.offers = nothingOffered();
    const clap_host_t raw = tools::silentHost("raw");
    for (const clap_host_t* host : {bare.clapHost(), &raw}) {
        const Instance instance(*host);
        const kittest::HostWindow window;
        const clap_window parent = window.clapWindow();
        ASSERT_TRUE(gui(instance).create(instance.get(), kittest::windowApi(), false));
        ASSERT_TRUE(gui(instance).set_parent(instance.get(), &parent));
        ASSERT_TRUE(gui(instance).show(instance.get()));
        ASSERT_TRUE(instance.load("kit-state 1\nui.zoom=2\n")); // no host to ask for the size
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        ASSERT_TRUE(gui(instance).get_size(instance.get(), &width, &height));
        EXPECT_EQ(width, 1056u);
        EXPECT_EQ(height, 1280u);
        EXPECT_TRUE(gui(instance).hide(instance.get()));
        gui(instance).destroy(instance.get());
        EXPECT_TRUE(settlesAt(window, 0));
    }
}

TEST_F(OddHostEditorTest, DestroyedCleanlyAtEveryStage) {
    const std::vector<std::function<void(const Instance&, const clap_window&)>> stages{
        [](const Instance& i, const clap_window& parent) { gui(i).set_parent(i.get(), &parent); },
        [](const Instance& i, const clap_window&) { gui(i).show(i.get()); },
        [](const Instance& i, const clap_window&) { gui(i).hide(i.get()); },
        [](const Instance& i, const clap_window&) { gui(i).show(i.get()); },
    };
    for (std::size_t reached = 0; reached <= stages.size(); ++reached) {
        testhost::TestHost host;
        const Instance instance(*host.clapHost());
        const kittest::HostWindow window;
        const clap_window parent = window.clapWindow();
        ASSERT_TRUE(gui(instance).create(instance.get(), kittest::windowApi(), false));
        for (std::size_t stage = 0; stage < reached; ++stage) {
            stages[stage](instance, parent);
            fireTimers(host, instance, 2);
        }
        gui(instance).destroy(instance.get());
        EXPECT_TRUE(host.timers.empty()) << reached;
        EXPECT_TRUE(settlesAt(window, 0)) << reached;
    }
}

TEST_F(OddHostEditorTest, ASecondCreateReplacesTheFirstEditor) {
    testhost::TestHost host;
    const Instance instance(*host.clapHost());
    const kittest::HostWindow window;
    const clap_window parent = window.clapWindow();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(gui(instance).create(instance.get(), kittest::windowApi(), false));
        ASSERT_TRUE(gui(instance).set_parent(instance.get(), &parent));
        ASSERT_TRUE(gui(instance).show(instance.get()));
        fireTimers(host, instance, 3);
    }
    EXPECT_EQ(host.timers.size(), 1u);
    EXPECT_TRUE(settlesAt(window, 1));
    gui(instance).destroy(instance.get());
    EXPECT_TRUE(settlesAt(window, 0));
}

TEST_F(OddHostEditorTest, InstanceGoesWithItsEditorOpenAfterTheHostWindow) {
    testhost::TestHost host;
    {
        Instance instance(*host.clapHost());
        kittest::HostWindow window;
        const clap_window parent = window.clapWindow();
        ASSERT_TRUE(gui(instance).create(instance.get(), kittest::windowApi(), false));
        ASSERT_TRUE(gui(instance).set_parent(instance.get(), &parent));
        ASSERT_TRUE(gui(instance).show(instance.get()));
        // The pointer rests on the editor, so it has frames to draw when its window goes.
        window.movePointer(100, 50);
        fireTimers(host, instance, 3);
        instance.run(block);
        window.destroyWindow(); // the host closes its window first
        fireTimers(host, instance, 3);
        instance.run(block);
    } // stop, deactivate and destroy with the editor still open
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.timerUnregistrations.size(), 1u);

    // The process's connection to the window system outlives it: the next editor opens as usual.
    const Instance next(*host.clapHost());
    const kittest::HostWindow window;
    const clap_window parent = window.clapWindow();
    ASSERT_TRUE(gui(next).create(next.get(), kittest::windowApi(), false));
    ASSERT_TRUE(gui(next).set_parent(next.get(), &parent));
    ASSERT_TRUE(gui(next).show(next.get()));
    EXPECT_TRUE(settlesAt(window, 1));
    gui(next).destroy(next.get());
}

} // namespace
