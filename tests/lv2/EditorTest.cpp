// The editor through the LV2 UI interface, as a host embeds it: in the
// host's window through ui:parent, ticked by ui:idleInterface, with the
// plug-in object reached through instance-access. What the editor changes
// reaches the host as touched writes; its size as ui:resize requests.
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/Environment.h"
#include "tests/host/HostWindow.h"
#include "tests/host/TemporaryFolder.h"
#include "tests/lv2/Lv2Host.h"
#include "tests/lv2/Signals.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t firstParamPort = 7;

struct ViewPoint {
    int x;
    int y;
};

// Where the controls are, in pixels at zoom 1.
namespace at {
constexpr ViewPoint firstSource{30, 554}; // Listen To "Sidechain"
constexpr ViewPoint depthKnob{30, 450};
constexpr ViewPoint helpButton{432, 24};
constexpr ViewPoint zoomButton{484, 24};
} // namespace at

// The editor's descriptor, from the binary lilv names for the UI, as a host opens it.
const LV2UI_Descriptor& uiDescriptor() {
    static const LV2UI_Descriptor* descriptor = [] {
        LilvUIs* uis = lilv_plugin_get_uis(lv2test::world().pumo());
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        // Kept open for the whole run, as hosts keep plug-in binaries.
        void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        lilv_free(path);
        lilv_uis_free(uis);
        const auto entry =
            module ? reinterpret_cast<LV2UI_DescriptorFunction>(::dlsym(module, "lv2ui_descriptor")) : nullptr;
        return entry ? entry(0) : nullptr;
    }();
    if (!descriptor)
        throw std::runtime_error("no lv2ui_descriptor in the bundle's binary");
    return *descriptor;
}

std::string portWrite(std::uint32_t port, float value) {
    return "write " + std::to_string(port) + " " + std::to_string(value);
}

std::string portTouch(std::uint32_t port, bool grabbed) {
    return "touch " + std::to_string(port) + (grabbed ? " on" : " off");
}

class Lv2EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
    }

    void TearDown() override {
        if (ui)
            uiDescriptor().cleanup(ui);
    }

    static constexpr std::uint32_t blockFrames = 480;

    // A block of the bass, which the live display shows.
    void play() {
        for (std::uint32_t i = 0; i < blockFrames; ++i)
            lv2.input(0)[i] = lv2.input(1)[i] = lv2test::bass(played_ + i);
        played_ += blockFrames;
        lv2.run(blockFrames);
    }

    void open() { instantiate(ui); }

    // Instantiated in the host's window of a playing instance; the host then
    // tells it every control's value.
    void instantiate(LV2UI_Handle& handle) {
        play();
        if (!window)
            window.emplace();
        const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(window->handle())};
        const LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, lv2.handle()};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature touchFeature{LV2_UI__touch, &touch};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&parent,       &instanceAccess, &resizeFeature,
                                         &touchFeature, &idleFeature,    nullptr};
        const LV2UI_Descriptor& descriptor = uiDescriptor();
        handle = descriptor.instantiate(&descriptor, lv2test::pumoUri, PUMO_LV2_BUNDLE "/", recordWrite, this, &widget,
                                        features);
        ASSERT_NE(handle, nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor.extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        for (std::size_t i = 0; i < qop::pumoParams.size(); ++i) {
            const float value = lv2.control(i);
            descriptor.port_event(handle, firstParamPort + static_cast<std::uint32_t>(i), sizeof value, 0, &value);
        }
    }

    // The host plays a block and ticks the editor, until done.
    bool tickUntil(const std::function<bool()>& done) {
        return kittest::within(
            500,
            [this] {
                play();
                ASSERT_EQ(idle->idle(ui), 0);
            },
            done);
    }
    void tick(int times) {
        for (int i = 0; i < times; ++i) {
            play();
            ASSERT_EQ(idle->idle(ui), 0);
        }
    }
    bool logged(const std::string& entry) const { return std::count(log.begin(), log.end(), entry) > 0; }
    void click(ViewPoint point, kittest::Button button = kittest::Button::Left) const {
        window->click(button, point.x, point.y);
    }

    // The host takes the editor's writes into its ports, as it would for the next block.
    void applyWrites() {
        for (const auto& [port, value] : writes)
            lv2.control(port - firstParamPort) = value;
        writes.clear();
    }

    static void recordWrite(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                            const void* buffer) {
        auto& self = *static_cast<Lv2EditorTest*>(controller);
        if (protocol != 0 || size != sizeof(float))
            return;
        const float value = *static_cast<const float*>(buffer);
        self.log.push_back(portWrite(port, value));
        self.writes.emplace_back(port, value);
    }

    std::uint64_t played_ = 0;
    pumotest::UniqueBus bus{"lv2-editor"};
    lv2test::Instance lv2{lv2test::Sidechain::None};
    std::optional<kittest::HostWindow> window;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::vector<std::string> log;                        // writes and touches in order
    std::vector<std::pair<std::uint32_t, float>> writes; // not yet applied to the ports
    std::vector<std::pair<int, int>> resizes;            // each ui:resize request
    LV2UI_Resize resize{this, [](LV2UI_Feature_Handle self, int width, int height) {
                            static_cast<Lv2EditorTest*>(self)->resizes.emplace_back(width, height);
                            return 0;
                        }};
    LV2UI_Touch touch{this, [](LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed) {
                          static_cast<Lv2EditorTest*>(self)->log.push_back(portTouch(port, grabbed));
                      }};
};

TEST_F(Lv2EditorTest, LivesInTheHostsWindowAtItsOwnSize) {
    open();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(widget), window->child());
    EXPECT_EQ(resizes, (std::vector<std::pair<int, int>>{{528, 640}}));
    EXPECT_TRUE(tickUntil([this] { return window->childGeometry().viewable; }));
    uiDescriptor().cleanup(ui);
    ui = nullptr;
    EXPECT_EQ(window->childCount(), 0u);
}

TEST_F(Lv2EditorTest, EditsReachTheHostAsTouchedWritesAndUndoWritesTheOldValue) {
    open();
    const std::uint32_t source = firstParamPort + qop::Source;
    tickUntil([this] { return window->childGeometry().viewable; });
    click(at::firstSource);
    ASSERT_TRUE(tickUntil([&] { return logged(portTouch(source, false)); }));
    EXPECT_EQ(log, (std::vector<std::string>{portTouch(source, true), portWrite(source, 0), portTouch(source, false)}));

    // Until the host takes the write, its port still holds the old value: the edit stands all the same.
    lv2.run(64);
    EXPECT_NE(lv2.savedText().find("\nsource=0\n"), std::string::npos);
    applyWrites();
    lv2.run(64);

    log.clear();
    window->key(kittest::Key::Z, kittest::ctrl);
    ASSERT_TRUE(tickUntil([&] { return !log.empty(); }));
    tick(20); // nothing else follows
    EXPECT_EQ(log, (std::vector<std::string>{portWrite(source, 2)}));
    EXPECT_NE(lv2.savedText().find("\nsource=2\n"), std::string::npos);
}

TEST_F(Lv2EditorTest, TheZoomButtonAsksTheHostForTheNewSize) {
    open();
    tickUntil([this] { return window->childGeometry().viewable; });
    click(at::zoomButton);
    EXPECT_TRUE(tickUntil([this] { return resizes.size() == 2; }));
    EXPECT_EQ(resizes.back(), (std::pair<int, int>{792, 960}));
    EXPECT_TRUE(tickUntil([this] { return window->childGeometry().width == 792u; }));
    EXPECT_NE(lv2.savedText().find("\nui.zoom=1.5\n"), std::string::npos);
}

// The host's ports are its own: a restore moves the values inside the plug-in,
// and the editor writes them to the ports, as the host shows and automates them.
TEST_F(Lv2EditorTest, ARestoredStateIsWrittenToTheHostsPorts) {
    open();
    const std::string restored = "kit-state 1\nmode=0\ndepth=-20.5\nsensitivity=50\nrelease=300\nsource=2\n"
                                 "send_to=0\nmute=0\nmix=100\ndelta=0\nlookahead=0\nui.zoom=1\n";
    ASSERT_EQ(lv2.restoreText(restored), 0);
    ASSERT_TRUE(tickUntil([this] { return writes.size() >= 2; }));
    tick(20);
    EXPECT_EQ(log, (std::vector<std::string>{portWrite(firstParamPort + qop::Depth, -20.5f),
                                             portWrite(firstParamPort + qop::Release, 300),
                                             portWrite(firstParamPort + qop::Lookahead, 0)}));
    applyWrites();
    lv2.run(64);
    EXPECT_EQ(lv2.savedText(), restored);
}

// Capture mode works through LV2 as through CLAP: the help overlay and a
// parameter's menu (its own items only: LV2 hosts add none) are pictured.
TEST_F(Lv2EditorTest, HelpAndMenusShowAsInTheClapEditor) {
    const testhost::TemporaryFolder folder("lv2-editor");
    const fs::path help = folder.path() / "help.png";
    const fs::path menu = folder.path() / "menu.png";
    const testhost::ScopedVariable helpShot("KIT_SHOT_HELP", help.string());
    const testhost::ScopedVariable menuShot("KIT_SHOT_MENU", menu.string());
    open();
    tickUntil([this] { return window->childGeometry().viewable; });
    click(at::helpButton);
    EXPECT_TRUE(tickUntil([&] { return fs::exists(help); }));
    window->key(kittest::Key::Escape);
    click(at::depthKnob, kittest::Button::Right);
    EXPECT_TRUE(tickUntil([&] { return fs::exists(menu); }));
    EXPECT_TRUE(writes.empty());
}

// A host may open two editors on one instance (a generic and a custom view,
// or a reopen before the old one went): the newer takes the window, and
// every editor learns that the instance went, whichever goes first.
enum class Cleanup { Instance, FirstEditor, SecondEditor };

struct CleanupOrder {
    std::array<Cleanup, 3> steps;
};

// Names the test: "InstanceFirstSecond".
void PrintTo(const CleanupOrder& order, std::ostream* out) {
    for (const Cleanup step : order.steps)
        *out << (step == Cleanup::Instance ? "Instance" : step == Cleanup::FirstEditor ? "First" : "Second");
}

class Lv2EditorsTest : public Lv2EditorTest, public ::testing::WithParamInterface<CleanupOrder> {};

TEST_P(Lv2EditorsTest, EveryEditorLearnsThatTheInstanceWent) {
    open();
    LV2UI_Handle second = nullptr;
    instantiate(second);
    EXPECT_NE(idle->idle(ui), 0) << "the second editor took the window";
    bool instanceLives = true;
    for (const Cleanup step : GetParam().steps) {
        switch (step) {
        case Cleanup::Instance:
            lv2.cleanup();
            instanceLives = false;
            break;
        case Cleanup::FirstEditor:
            uiDescriptor().cleanup(std::exchange(ui, nullptr));
            break;
        case Cleanup::SecondEditor:
            uiDescriptor().cleanup(std::exchange(second, nullptr));
            break;
        }
        // Hosts idle an editor until it answers that it is gone.
        if (ui) {
            EXPECT_NE(idle->idle(ui), 0);
        }
        if (second) {
            EXPECT_EQ(idle->idle(second), instanceLives ? 0 : 1);
        }
    }
}

using enum Cleanup;
INSTANTIATE_TEST_SUITE_P(CleanupOrder, Lv2EditorsTest,
                         ::testing::Values(CleanupOrder{{Instance, FirstEditor, SecondEditor}},
                                           CleanupOrder{{Instance, SecondEditor, FirstEditor}},
                                           CleanupOrder{{FirstEditor, Instance, SecondEditor}},
                                           CleanupOrder{{SecondEditor, Instance, FirstEditor}},
                                           CleanupOrder{{FirstEditor, SecondEditor, Instance}},
                                           CleanupOrder{{SecondEditor, FirstEditor, Instance}}));

} // namespace
