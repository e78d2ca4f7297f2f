// The editor through the module's gui and timer-support extensions, as a
// host drives it, on the test X display.
#include "tests/products/pumo/ModuleFixture.h"

// Xlib after our own headers: it defines macros such as None and Status.
#include "tests/kit/ui/XDisplay.h"

#include <cstring>
#include <optional>

namespace {

using Size = testhost::TestHost::Size;

class EditorTest : public pumotest::ModuleTest {
protected:
    void SetUp() override {
        if (!kittest::useXvfbDisplay())
            GTEST_SKIP() << "no X display";
        ASSERT_NE(gui(), nullptr);
    }

    const clap_plugin_gui* gui() const { return plugin.ext<clap_plugin_gui>(CLAP_EXT_GUI); }
    bool create() const { return gui()->create(plugin.get(), CLAP_WINDOW_API_X11, false); }
    void destroy() const { gui()->destroy(plugin.get()); }

    std::optional<Size> size() const {
        Size size{0, 0};
        if (!gui()->get_size(plugin.get(), &size.width, &size.height))
            return std::nullopt;
        return size;
    }

    // Created, embedded in a host window and shown.
    void open() {
        ASSERT_TRUE(create());
        hostWindow.emplace();
        const clap_window parent = hostWindow->clapWindow();
        ASSERT_TRUE(gui()->set_parent(plugin.get(), &parent));
        ASSERT_TRUE(gui()->show(plugin.get()));
    }

    void fireTimers(int times) {
        for (int i = 0; i < times; ++i)
            host.fireTimers(plugin);
    }

    std::optional<kittest::HostWindow> hostWindow;
};

TEST_F(EditorTest, OffersOnlyAnEmbeddedX11Window) {
    EXPECT_TRUE(gui()->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui()->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui()->is_api_supported(plugin.get(), CLAP_WINDOW_API_WIN32, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui()->get_preferred_api(plugin.get(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui()->create(plugin.get(), CLAP_WINDOW_API_X11, true));
}

TEST_F(EditorTest, EachEditorLivesWithOneSixteenMillisecondTimer) {
    ASSERT_TRUE(create());
    EXPECT_EQ(host.timers.size(), 1u);
    destroy();
    EXPECT_TRUE(host.timers.empty());
    ASSERT_TRUE(create());
    ASSERT_TRUE(create()); // a second create replaces the editor and its timer
    EXPECT_EQ(host.timerRegistrations, (std::vector<std::uint32_t>{16, 16, 16}));
    EXPECT_EQ(host.timers.size(), 1u);
    destroy();
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.timerUnregistrations.size(), 3u);
}

TEST_F(EditorTest, OpensWithoutTimerSupportButNeverTicks) {
    host.offers.timerSupport = false;
    open();
    EXPECT_TRUE(host.timerRegistrations.empty());
    destroy();
    EXPECT_TRUE(host.timerUnregistrations.empty());
}

TEST_F(EditorTest, CallsThatNeedAnEditorFailWithoutOne) {
    EXPECT_EQ(size(), std::nullopt);
    EXPECT_FALSE(gui()->set_size(plugin.get(), 528, 640));
    EXPECT_FALSE(gui()->show(plugin.get()));
    EXPECT_FALSE(gui()->hide(plugin.get()));
    const clap_window parent{CLAP_WINDOW_API_X11, {.x11 = 1}};
    EXPECT_FALSE(gui()->set_parent(plugin.get(), &parent));
}

TEST_F(EditorTest, KeepsItsSizeAtTheZoomOfTheProject) {
    ASSERT_TRUE(load("kit-state 1\nui.zoom=1.5\n"));
    ASSERT_TRUE(create());
    EXPECT_EQ(size(), (Size{792, 960}));
    Size proposed{1000, 700};
    ASSERT_TRUE(gui()->adjust_size(plugin.get(), &proposed.width, &proposed.height));
    EXPECT_EQ(proposed, (Size{792, 960}));
    EXPECT_TRUE(gui()->set_size(plugin.get(), 792, 960));
    EXPECT_FALSE(gui()->set_size(plugin.get(), 793, 960));
    EXPECT_EQ(size(), (Size{792, 960}));
    EXPECT_FALSE(gui()->can_resize(plugin.get()));
    EXPECT_FALSE(gui()->set_scale(plugin.get(), 2.0));
}

TEST_F(EditorTest, DrawsOnTimerAndAsksForANewSizeWhenAProjectChangesTheZoom) {
    open();
    fireTimers(30);
    EXPECT_TRUE(host.resizeRequests.empty());
    ASSERT_TRUE(load("kit-state 1\nui.zoom=1.5\n"));
    EXPECT_EQ(host.resizeRequests, (std::vector<Size>{{792, 960}}));
    EXPECT_TRUE(kittest::within(
        500, [this] { fireTimers(1); },
        [this] {
            const kittest::HostWindow::Geometry geometry = hostWindow->childGeometry();
            return geometry.width == 792u && geometry.height == 960u;
        }));
    EXPECT_TRUE(gui()->hide(plugin.get()));
    fireTimers(5);
    destroy();
}

TEST_F(EditorTest, ThePluginClosesAnEditorStillOpen) {
    hostWindow.emplace();
    {
        const testhost::TestPlugin other(pumotest::pumoModule(), host, pumotest::pumoId);
        const auto* otherGui = other.ext<clap_plugin_gui>(CLAP_EXT_GUI);
        ASSERT_TRUE(otherGui->create(other.get(), CLAP_WINDOW_API_X11, false));
        const clap_window parent = hostWindow->clapWindow();
        ASSERT_TRUE(otherGui->set_parent(other.get(), &parent));
        ASSERT_TRUE(otherGui->show(other.get()));
        host.fireTimers(other);
        EXPECT_EQ(host.timers.size(), 1u);
    }
    EXPECT_EQ(host.timerUnregistrations.size(), 1u);
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(EditorTest, AnEditorNeverShownIsDestroyedCleanly) {
    ASSERT_TRUE(create());
    fireTimers(3);
    destroy();
    EXPECT_TRUE(host.timers.empty());
}

} // namespace
