// Pumo in JUCE's own plug-in hosting, through its LV2 and its VST3 format:
// what JUCE derives from the bundle, audio through two instances, parameter
// objects, saved state, and the editor in a window of JUCE's.
#include "tests/juce/JuceHost.h"
#include "tests/host/HostWindow.h"
#include "tests/juce/Display.h"
#include "tests/lv2/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

using jucehost::Format;
using jucehost::Host;

// The VST3 class id that the earlier clap-wrapper builds of Pumo.vst3 carried,
// and projects saved with them name: the name-based UUID
// 4E7E9D04-0615-5830-ABF4-073B6A8DD754 with its first three fields in x86
// byte order, as those builds wrote it.
constexpr std::array<juce::uint8, 16> vst3ClassId{0x04, 0x9D, 0x7E, 0x4E, 0x15, 0x06, 0x30, 0x58,
                                                  0xAB, 0xF4, 0x07, 0x3B, 0x6A, 0x8D, 0xD7, 0x54};

// How JUCE on Linux turns a VST3 class id into PluginDescription::uniqueId (the
// id its projects and plug-in lists keep): over the id's four 32-bit words,
// each read most significant byte first.
int juceUniqueIdOf(const std::array<juce::uint8, 16>& classId) {
    juce::uint32 hash = 0;
    for (std::size_t word = 0; word < classId.size(); word += 4)
        hash = hash * 31 + (juce::uint32{classId[word]} << 24 | juce::uint32{classId[word + 1]} << 16 |
                            juce::uint32{classId[word + 2]} << 8 | juce::uint32{classId[word + 3]});
    return static_cast<int>(hash);
}

// The editor at its default zoom, and where it lays out the Depth knob (Duck mode).
constexpr int editorWidth = 528;
constexpr int editorHeight = 640;
constexpr struct {
    int x;
    int y;
} depthKnob{78, 460};

const char* nameOf(Format format) {
    return format == Format::Lv2 ? "Lv2" : "Vst3";
}

class JuceHostTest : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        bundle_ = jucehost::bundleOf(GetParam());
        if (bundle_.empty())
            GTEST_SKIP() << "this run has no " << nameOf(GetParam()) << " bundle";
        found_ = &Host::get().scan(GetParam(), bundle_);
        ASSERT_EQ(found_->size(), 1) << "plug-ins found in " << bundle_;
    }

    void TearDown() override {
        for (const std::string& line : jucehost::takeAssertions())
            ADD_FAILURE() << line;
    }

    const juce::PluginDescription& description() const { return found_->front(); }
    std::unique_ptr<juce::AudioPluginInstance> instance() const { return Host::get().instantiate(description()); }

private:
    std::string bundle_;
    const std::vector<juce::PluginDescription>* found_ = nullptr;
};

TEST_P(JuceHostTest, DescribesPumoFromTheBundle) {
    const juce::PluginDescription& d = description();
    EXPECT_EQ(d.name.toStdString(), "Pumo");
    EXPECT_EQ(d.manufacturerName.toStdString(), "Melvo");
    EXPECT_FALSE(d.isInstrument);
    // JUCE counts the channels of the buses active by default: VST3 starts the
    // sidechain off, LV2 has no such thing.
    EXPECT_EQ(d.numInputChannels, GetParam() == Format::Lv2 ? 4 : 2);
    EXPECT_EQ(d.numOutputChannels, 2);
    if (GetParam() == Format::Lv2) {
        EXPECT_EQ(d.category.toStdString(), "Compressor Plugin");
        EXPECT_EQ(d.fileOrIdentifier.toStdString(), jucehost::lv2Uri);
    } else {
        EXPECT_EQ(d.category.toStdString(), "Fx|Dynamics");
        EXPECT_EQ(d.version.toStdString(), PUMO_VERSION);
        EXPECT_EQ(d.uniqueId, juceUniqueIdOf(vst3ClassId));
    }
}

TEST_P(JuceHostTest, OffersASidechainBusThatTheHostEnables) {
    const auto plugin = instance();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->getBusCount(true), 2);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    const auto* main = plugin->getBus(true, 0);
    const auto* sidechain = plugin->getBus(true, 1);
    EXPECT_EQ(main->getName().toStdString(), "Input");
    EXPECT_EQ(main->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(sidechain->getName().toStdString(), "Sidechain");
    EXPECT_EQ(sidechain->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE(sidechain->isEnabledByDefault());
    EXPECT_FALSE(sidechain->isEnabled());
    EXPECT_EQ(plugin->getLatencySamples(), 0);

    ASSERT_TRUE(plugin->enableAllBuses());
    EXPECT_TRUE(plugin->getBus(true, 1)->isEnabled());
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 4);

    // Stereo in and out, with or without a stereo sidechain: no other arrangement.
    const juce::AudioProcessor::BusesLayout stereo = plugin->getBusesLayout();
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(stereo));
    for (const auto& [input, bus] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{true, 1}}) {
        juce::AudioProcessor::BusesLayout mono = stereo;
        (input ? mono.inputBuses : mono.outputBuses).getReference(bus) = juce::AudioChannelSet::mono();
        EXPECT_FALSE(plugin->checkBusesLayoutSupported(mono)) << (input ? "input " : "output ") << bus << " mono";
    }
}

struct Ducking {
    const char* name;
    const char* listenTo;
    bool sidechainBus;
};

class Player {
public:
    explicit Player(juce::AudioPluginInstance& plugin) : plugin_(plugin) {
        plugin_.prepareToPlay(jucehost::sampleRate, block);
        buffer_.setSize(std::max(plugin_.getTotalNumInputChannels(), plugin_.getTotalNumOutputChannels()), block);
    }
    ~Player() { plugin_.releaseResources(); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static constexpr int block = 480; // 10 ms

    float output(int channel, int frame) const { return buffer_.getSample(channel, frame); }

    // One block of the main input (and of the sidechain, where enabled); the
    // output's peak over the input's.
    float play(std::uint64_t start, float (*input)(std::uint64_t), float (*sidechain)(std::uint64_t)) {
        float in = 0.0f;
        for (int i = 0; i < block; ++i) {
            const float sample = input(start + i);
            in = std::max(in, std::fabs(sample));
            for (int c = 0; c < buffer_.getNumChannels(); ++c)
                buffer_.setSample(c, i, c < 2 ? sample : sidechain(start + i));
        }
        juce::MidiBuffer midi;
        plugin_.processBlock(buffer_, midi);
        return in > 0.0f ? buffer_.getMagnitude(0, 0, block) / in : 0.0f;
    }

private:
    juce::AudioPluginInstance& plugin_;
    juce::AudioBuffer<float> buffer_;
};

float silence(std::uint64_t) {
    return 0.0f;
}

// The kick through a Send instance on letter A, or on the bass instance's
// sidechain; the bass instance ducks to Depth at each kick and comes back.
TEST_P(JuceHostTest, DucksTheBassAtEachKick) {
    const Ducking routes[] = {{"kick sent on letter A", "A", false}, {"kick on the sidechain", "Sidechain", true}};
    for (const Ducking& ducking : routes) {
        SCOPED_TRACE(ducking.name);
        const auto kickPlugin = instance();
        const auto bassPlugin = instance();
        ASSERT_TRUE(kickPlugin && bassPlugin);
        if (ducking.sidechainBus) {
            ASSERT_TRUE(bassPlugin->enableAllBuses());
        }
        // As hosts do, values change once the instances are prepared to play (JUCE
        // makes LV2 instances anew there).
        Player kick(*kickPlugin);
        Player bass(*bassPlugin);
        jucehost::type(jucehost::parameter(*kickPlugin, "Mode"), "Send");
        jucehost::type(jucehost::parameter(*kickPlugin, "Send To"), "A");
        jucehost::type(jucehost::parameter(*bassPlugin, "Depth"), "-18");
        jucehost::type(jucehost::parameter(*bassPlugin, "Listen To"), ducking.listenTo);
        // Gains block by block: the bass's own block, not a lookahead later.
        jucehost::type(jucehost::parameter(*bassPlugin, "Lookahead"), "Off");
        std::vector<float> gains;
        constexpr int kicks = 4;
        for (std::uint64_t start = 0; start < kicks * lv2test::framesPerKick; start += Player::block) {
            kick.play(start, lv2test::kick, silence);
            gains.push_back(bass.play(start, lv2test::bass, lv2test::kick));
        }
        constexpr std::size_t blocksPerKick = lv2test::framesPerKick / Player::block;
        for (std::size_t hit = 1; hit < kicks; ++hit) {
            const std::size_t at = hit * blocksPerKick;
            EXPECT_NEAR(gains[at + 2], lv2test::gainOfDecibels(-18.0f), 0.03f) << "kick " << hit;
            EXPECT_GT(gains[at - 1], lv2test::gainOfDecibels(-1.0f)) << "back up before kick " << hit;
        }
    }
}

// A sidechain bus the host left off is no sidechain: listening to it is
// listening to the track itself, sample for sample.
TEST_P(JuceHostTest, ASidechainBusLeftOffIsTheTracksOwnInput) {
    const auto offPlugin = instance();
    const auto inputPlugin = instance();
    ASSERT_TRUE(offPlugin && inputPlugin);
    Player off(*offPlugin);
    Player input(*inputPlugin);
    jucehost::type(jucehost::parameter(*offPlugin, "Listen To"), "Sidechain");
    jucehost::type(jucehost::parameter(*inputPlugin, "Listen To"), "Input");
    ASSERT_FALSE(offPlugin->getBus(true, 1)->isEnabled());
    for (std::uint64_t start = 0; start < 2 * lv2test::framesPerKick; start += Player::block) {
        off.play(start, lv2test::kick, silence);
        input.play(start, lv2test::kick, silence);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < Player::block; ++i)
                ASSERT_EQ(off.output(c, i), input.output(c, i)) << "frame " << start + i;
    }
}

struct Typed {
    const char* parameter;
    const char* text;
    const char* lv2Text;  // JUCE's own text of the port's value
    const char* vst3Text; // the plug-in's
    const char* stateKey;
    double value;
};

// A value of Pumo's state text, or NaN.
double stateValue(const std::string& text, const std::string& key) {
    const std::string start = "\n" + key + "=";
    const std::size_t at = text.find(start);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + start.size(), nullptr);
}

// Every parameter away from its default, typed into JUCE's parameter object;
// the values show in its texts, in the saved state, and in an instance that
// the state was loaded into.
TEST_P(JuceHostTest, TypedValuesShowInTextsAndComeBackWithTheState) {
    const Typed typed[] = {
        {"Mode", "Send", "Send", "Send", "mode", 1},
        {"Depth", "-20", "-20", "-20.0 dB", "depth", -20},
        {"Sensitivity", "35", "35", "35 %", "sensitivity", 35},
        {"Release", "400", "400", "400 ms", "release", 400},
        {"Listen To", "B", "B", "B", "source", 3},
        {"Send To", "C", "C", "C", "send_to", 2},
        {"Mute", "1", "On", "On", "mute", 1},
        {"Mix", "80", "80", "80 %", "mix", 80},
        {"Delta", "1", "On", "On", "delta", 1},
    };
    const auto saved = instance();
    ASSERT_TRUE(saved);
    Player player(*saved);
    for (const Typed& t : typed)
        jucehost::type(jucehost::parameter(*saved, t.parameter), t.text);
    player.play(0, lv2test::bass, silence); // the values reach an LV2 plug-in as it runs
    const std::string state = jucehost::stateOf(*saved);
    const std::string text = jucehost::pumoTextOf(GetParam(), state);
    ASSERT_TRUE(text.starts_with("kit-state 1\n")) << state;

    const auto restored = instance();
    ASSERT_TRUE(restored);
    restored->setStateInformation(state.data(), static_cast<int>(state.size()));
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.parameter);
        const std::string expected = GetParam() == Format::Lv2 ? t.lv2Text : t.vst3Text;
        EXPECT_EQ(jucehost::parameter(*saved, t.parameter).getCurrentValueAsText().toStdString(), expected);
        EXPECT_EQ(jucehost::parameter(*restored, t.parameter).getCurrentValueAsText().toStdString(), expected);
        // JUCE hands values on as float normalised values.
        EXPECT_NEAR(stateValue(text, t.stateKey), t.value, 1e-4) << text;
    }
    EXPECT_EQ(jucehost::pumoTextOf(GetParam(), jucehost::stateOf(*restored)), text);
}

void runMessageLoop(int milliseconds) {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The plug-in's editor in a window of JUCE's, as a host shows it.
class ShownEditor {
public:
    explicit ShownEditor(juce::AudioPluginInstance& plugin) : editor_(plugin.createEditorIfNeeded()) {
        if (!editor_)
            return;
        editor_->setVisible(true);
        editor_->addToDesktop(0);
    }
    ~ShownEditor() {
        editor_.reset();
        runMessageLoop(100);
    }
    ShownEditor(const ShownEditor&) = delete;
    ShownEditor& operator=(const ShownEditor&) = delete;

    bool shown() const { return editor_ && editor_->getPeer(); }
    std::uintptr_t window() const { return reinterpret_cast<std::uintptr_t>(editor_->getPeer()->getNativeHandle()); }
    int width() const { return editor_->getWidth(); }
    int height() const { return editor_->getHeight(); }

    // Runs JUCE's message loop until the window shows what the plug-in drew:
    // a window JUCE paints alone shows a colour or two, Pumo's editor many.
    bool drawn() const {
        constexpr std::size_t drawnColours = 32;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            runMessageLoop(50);
            if (jucehost::coloursOf(window()) >= drawnColours)
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor_;
};

// JUCE embeds the plug-in's own editor in its window; it draws there while
// JUCE's message loop runs, and goes with the window.
TEST_P(JuceHostTest, OpensTheEditorInAJuceWindow) {
    if (!kittest::haveDesktop())
        GTEST_SKIP() << "no X display";
    const auto plugin = instance();
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->hasEditor());
    const ShownEditor editor(*plugin);
    ASSERT_TRUE(editor.shown());
    EXPECT_TRUE(editor.drawn()) << "the editor drew nothing in " << editor.width() << " x " << editor.height();
    EXPECT_EQ(editor.width(), editorWidth);
    EXPECT_EQ(editor.height(), editorHeight);
}

// What JUCE's parameter object hears of an edit.
struct EditLog : juce::AudioProcessorParameter::Listener {
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended) += 1; }

    int changes = 0;
    int begun = 0;
    int ended = 0;
};

// A knob dragged in the editor is one gesture on JUCE's parameter object, with
// the values in between. JUCE plays meanwhile: it takes an LV2 editor's values
// from the instance's ports after a block.
TEST_P(JuceHostTest, AKnobDraggedInTheEditorIsOneGestureOnJucesParameter) {
    if (!kittest::haveDesktop())
        GTEST_SKIP() << "no X display";
    const auto plugin = instance();
    ASSERT_TRUE(plugin);
    Player player(*plugin);
    std::uint64_t played = 0;
    const auto playAWhile = [&](int milliseconds) {
        runMessageLoop(milliseconds);
        player.play(played, lv2test::bass, silence);
        played += Player::block;
    };
    const ShownEditor editor(*plugin);
    ASSERT_TRUE(editor.shown() && editor.drawn());
    juce::AudioProcessorParameter& depth = jucehost::parameter(*plugin, "Depth");
    const float before = depth.getValue();
    EditLog log;
    depth.addListener(&log);
    constexpr int steps = 10;
    constexpr int pixelsPerStep = 4;
    jucehost::movePointer(editor.window(), depthKnob.x, depthKnob.y);
    playAWhile(50);
    jucehost::pressButton(true);
    for (int step = 1; step <= steps; ++step) {
        playAWhile(20);
        jucehost::movePointer(editor.window(), depthKnob.x, depthKnob.y - step * pixelsPerStep);
    }
    playAWhile(50);
    jucehost::pressButton(false);
    constexpr int patience = 100; // times 20 ms, for a busy machine
    for (int wait = 0; wait < patience && log.ended == 0; ++wait)
        playAWhile(20);
    playAWhile(0);
    depth.removeListener(&log);
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.ended, 1);
    EXPECT_GT(log.changes, 1);
    EXPECT_GT(depth.getValue(), before) << "dragged up: less reduction";
}

INSTANTIATE_TEST_SUITE_P(Formats, JuceHostTest, ::testing::Values(Format::Lv2, Format::Vst3),
                         [](const ::testing::TestParamInfo<Format>& format) { return nameOf(format.param); });

} // namespace
