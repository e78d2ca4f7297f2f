// The VST3 adapter over a product that records what it is handed: the host's
// transport reaches every sub-block, as CLAP's does, and the component asks
// for a restart only when its latency changed.
#include "kit/vst3/Instance.h"
#include "tests/kit/plugin/RecordingPlugin.h"
#include "tests/vst3_host/Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kittest::RecordingPlugin;

// Drives one adapter instance through its raw VST3 interfaces, as a host does, and reads the
// outcome from the recording plug-in inside it or from the handler it calls back. The fixture
// creates the instance, takes its three interfaces and gives them back at the end. Both tests
// activate the component before they process audio or ask for the latency.
std::unique_ptr<kit::Plugin> makeRecording(const clap_host* host, const clap_plugin_descriptor*) {
    return std::make_unique<RecordingPlugin>(host);
}

const kit::vst3::PluginType recordingType{kittest::recordingDescriptor, makeRecording};

// A VST3 object is a pointer to a pointer to its function table, hence the double indirection. A
// successful query hands over a reference, which the fixture's destructor releases.
template <class Interface> Interface** face(kit::vst3::Instance& instance, const v3_tuid iid) {
    void* object = nullptr;
    instance.query(iid, &object);
    return static_cast<Interface**>(object);
}

class Vst3AdapterTest : public ::testing::Test {
protected:
    ~Vst3AdapterTest() override {
        // The queried references go first, then the one that came with creating the instance, so
        // the object stays valid for each release.
        for (void* object :
             {static_cast<void*>(component), static_cast<void*>(processor), static_cast<void*>(controller)})
            vst3test::release(object);
        instance->unref();
    }

    RecordingPlugin& recording() { return dynamic_cast<RecordingPlugin&>(instance->plugin()); }
    v3_result setActive(bool active) { return v3_cpp_obj(component)->set_active(component, active ? 1 : 0); }

    vst3test::ComponentHandler handler; // outlives the instance, which holds it
    // Has to stay above the three interfaces: members are initialised in the order of declaration,
    // and each query goes through this pointer.
    kit::vst3::Instance* instance = new kit::vst3::Instance(recordingType);
    v3_component** component = face<v3_component>(*instance, v3_component_iid);
    v3_audio_processor** processor = face<v3_audio_processor>(*instance, v3_audio_processor_iid);
    v3_edit_controller** controller = face<v3_edit_controller>(*instance, v3_edit_controller_iid);
};

TEST_F(Vst3AdapterTest, TheHostsTransportReachesEverySubBlock) {
    ASSERT_EQ(setActive(true), V3_OK);
    vst3test::Audio audio(512);
    recording().firstInput = audio.input(0);
    vst3test::ParamChanges changes;
    changes.add(0, 100, 0.5); // Gain, a third of the way in
    v3_process_context playing{};
    playing.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_PROJECT_TIME_VALID |
                    V3_PROCESS_CTX_BAR_POSITION_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
    playing.bpm = 140;
    playing.project_time_quarters = 8.5;
    playing.bar_position_quarters = 8;
    playing.time_sig_numerator = 3;
    playing.time_sig_denom = 4;
    v3_process_data block = audio.data(512, &changes, true, &playing);
    ASSERT_EQ(v3_cpp_obj(processor)->process(processor, &block), V3_OK);
    const auto& blocks = recording().blocks;
    // The change at frame 100 splits the 512 frames in two, 0 to 99 and 100 to 511. Stopping here
    // on another count keeps blocks[1] within range.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].offset, 100u);
    EXPECT_DOUBLE_EQ(blocks[1].gain, -18.0);
    const kit::Transport& first = blocks[0].transport;
    EXPECT_TRUE(first.playing);
    EXPECT_EQ(first.tempo, 140.0);
    EXPECT_EQ(first.beats, 8.5);
    EXPECT_EQ(first.barStart, 8.0);
    EXPECT_EQ(first.tsigNum, 3u);
    EXPECT_EQ(first.tsigDen, 4u);
    // 100 frames at 140 beats a minute and 48000 frames a second are 100 * 140 / 2880000, about
    // 0.00486 beats, so the second sub-block starts near 8.50486, not at the host's 8.5.
    EXPECT_NEAR(blocks[1].transport.beats, 8.5 + 100.0 * 140.0 / (48000.0 * 60.0), 1e-9);

    v3_process_context stopped{};
    stopped.state = V3_PROCESS_CTX_TEMPO_VALID;
    stopped.bpm = 90;
    v3_process_data data = audio.data(64, nullptr, true, &stopped);
    ASSERT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);
    EXPECT_FALSE(recording().blocks.back().transport.playing);
    EXPECT_EQ(recording().blocks.back().transport.tempo, 90.0);
}

TEST_F(Vst3AdapterTest, RestartsTheComponentOnlyWhenTheLatencyChanged) {
    v3_cpp_obj(controller)->set_component_handler(controller, handler.handler());
    ASSERT_EQ(setActive(true), V3_OK);
    ASSERT_EQ(setActive(false), V3_OK);
    EXPECT_TRUE(handler.restarts.empty());
    // Activating with 64 asks for a restart once; the activation after that finds 64 again and
    // stays silent, so the list ends with one entry.
    recording().reportedLatency = 64;
    ASSERT_EQ(setActive(true), V3_OK);
    EXPECT_EQ(v3_cpp_obj(processor)->get_latency_samples(processor), 64u);
    ASSERT_EQ(setActive(false), V3_OK);
    ASSERT_EQ(setActive(true), V3_OK);
    EXPECT_EQ(handler.restarts, std::vector<std::int32_t>{V3_RESTART_LATENCY_CHANGED});
}

} // namespace
