// Many hosts stop calling process when their transport stops. An open editor
// must then go idle, drawing nothing, and come back with the next block.
#include "kit/ui/Window.h"
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoDescriptor.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/HostWindow.h"
#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"
#include "tests/host/TestHost.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

constexpr std::uint32_t blockFrames = 768; // 16 ms at 48 kHz: one block per editor tick
constexpr auto tickPeriod = std::chrono::milliseconds(16);
constexpr int ticksPerSecond = 62;

class IdleEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
        // Ducking on its own loud input keeps the reduction curve moving as well as the waveform.
        pumo.params().set(qop::Source, 1);
        plugin->activate(plugin, 48000.0, 1, blockFrames);
        plugin->start_processing(plugin);
        for (const std::size_t channel : {0u, 1u})
            std::ranges::fill(buffers.input(0, channel), 0.8f);
    }
    void TearDown() override {
        pumo.closeEditor();
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
    }

    void openEditor() {
        pumo.openEditor();
        hostWindow.emplace();
        ASSERT_TRUE(pumo.editor()->setParent(hostWindow->clapWindow()));
        pumo.editor()->show();
    }

    // One host block with the transport playing.
    void processBlock() {
        clap_event_transport transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = 120.0;
        transport.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR);
        beats += 120.0 / 60.0 * blockFrames / 48000.0;
        const testhost::InputEvents in;
        testhost::OutputEvents out;
        const clap_process process =
            testhost::processContext(buffers, blockFrames, in.clapEvents(), out.clapEvents(), &transport);
        plugin->process(plugin, &process);
    }

    // Ticks the editor as a host's 16 ms timer does, with or without audio
    // between ticks; the frames drawn meanwhile.
    int run(int ticks, bool playing) {
        const int before = pumo.editor()->frameCount();
        for (int i = 0; i < ticks; ++i) {
            if (playing)
                processBlock();
            pumo.editor()->tick();
            std::this_thread::sleep_for(tickPeriod);
        }
        return pumo.editor()->frameCount() - before;
    }

    pumotest::UniqueBus bus{"idle"};
    testhost::TestHost host;
    qop::Pumo pumo{host.clapHost(), &qop::pumoDescriptor};
    const clap_plugin* plugin = pumo.clapPlugin();
    testhost::ProcessBuffers buffers{{2, 2}, {2}, blockFrames};
    double beats = 0.0;
    std::optional<kittest::HostWindow> hostWindow;
};

TEST_F(IdleEditorTest, DrawsNothingFromASecondAfterTheHostStopsAndWakesWithTheNextBlock) {
    openEditor();
    EXPECT_GT(run(ticksPerSecond, true), ticksPerSecond / 4) << "the display moves while audio plays";
    run(ticksPerSecond, false);
    EXPECT_EQ(run(ticksPerSecond, false), 0) << "frames drawn in the second second after the stop";
    EXPECT_GT(run(3, true), 0) << "the next block brings the display back";
}

TEST_F(IdleEditorTest, AnEditorOpenedAfterTheStopGoesIdleToo) {
    for (int block = 0; block < ticksPerSecond; ++block)
        processBlock();
    openEditor();
    run(ticksPerSecond, false);
    EXPECT_EQ(run(ticksPerSecond, false), 0);
}

} // namespace
