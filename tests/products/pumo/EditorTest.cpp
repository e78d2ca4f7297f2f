// The editor through the module, as a host drives it: the gui and timer
// calls, the zoom of the project, the panels of each mode, the Stage buttons
// and the sender's status. What each window system adds is in
// EditorTest_x11.cpp and EditorTest_win.cpp.
#include "products/pumo/tables/PumoDescriptor.h"
#include "tests/products/pumo/EditorFixture.h"

namespace editortest {

TEST_F(EditorTest, OffersOnlyAnEmbeddedWindowOfItsPlatform) {
    EXPECT_TRUE(gui()->is_api_supported(plugin.get(), kittest::windowApi(), false));
    EXPECT_FALSE(gui()->is_api_supported(plugin.get(), kittest::windowApi(), true));
    EXPECT_FALSE(gui()->is_api_supported(plugin.get(), kittest::foreignWindowApi(), false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui()->get_preferred_api(plugin.get(), &api, &floating));
    EXPECT_STREQ(api, kittest::windowApi());
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui()->create(plugin.get(), kittest::windowApi(), true));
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

// Without ticks nothing else sends the window system what the editor asked
// of it: the window is mapped all the same.
TEST_F(EditorTest, OpensWithoutTimerSupportButNeverTicks) {
    host.offers.timerSupport = false;
    open();
    EXPECT_TRUE(hostWindow->childGeometry().viewable);
    EXPECT_TRUE(host.timerRegistrations.empty());
    destroy();
    EXPECT_TRUE(host.timerUnregistrations.empty());
}

TEST_F(EditorTest, CallsThatNeedAnEditorFailWithoutOne) {
    EXPECT_EQ(size(), std::nullopt);
    EXPECT_FALSE(gui()->set_size(plugin.get(), 528, 640));
    EXPECT_FALSE(gui()->show(plugin.get()));
    EXPECT_FALSE(gui()->hide(plugin.get()));
    const clap_window parent = kittest::clapWindowOf(1);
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
        ASSERT_TRUE(otherGui->create(other.get(), kittest::windowApi(), false));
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

// Each press is on a control that only the mode shown has, or where the
// other mode had one. Presses in a row are far apart: close ones in quick
// succession would pair as a double click.
TEST_F(EditorTest, TheHostSwitchingTheModeRebuildsThePanels) {
    open();
    fireTimers(10);
    clickUntil(at::firstSource, [this] { return value(qop::Source) == 0; });

    setByHost(qop::Mode, 1);
    click(at::lastSource); // nothing there
    clickUntil(at::lastLetter, [this] { return value(qop::SendTo) == 3; });
    clickUntil(at::mute, [this] { return value(qop::Mute) == 1; });
    EXPECT_EQ(value(qop::Source), 0) << "Send mode shows no Listen To keys";

    setByHost(qop::Mode, 0);
    click(at::lastLetter); // a click without a drag leaves the Mix knob as it was
    clickUntil(at::delta, [this] { return value(qop::Delta) == 1; });
    click(at::mute);
    clickUntil(at::lastSource, [this] { return value(qop::Source) == 5; });
    EXPECT_EQ(value(qop::SendTo), 3) << "Duck mode shows no Send To keys";
    EXPECT_EQ(value(qop::Mute), 1) << "Duck mode shows no Mute";
    EXPECT_EQ(value(qop::Depth), -12) << "a click without a drag leaves a knob as it was";
    EXPECT_EQ(value(qop::Mix), 100) << "a click without a drag leaves a knob as it was";
    destroy();
}

// Presses alternate between the buttons: a second press on the same one at
// once would pair with the first as a double click.
TEST_F(EditorTest, StageButtonsStepTheirLevelsAndKeepThemThroughRebuildsAndReopening) {
    std::optional<DrawnFrames> frames(std::in_place);
    const auto frozenShown = [&frames] { return frames->newest().shows(at::freezeBar, accent); };
    open();
    fireTimers(10);
    clickUntil(at::glow, [this] { return glow() == 1.0f; });
    clickUntil(at::trails, [this] { return trails() == 0.7f; });
    clickUntil(at::glow, [this] { return glow() == 0.0f; });
    clickUntil(at::trails, [this] { return trails() == 0.0f; });
    clickUntil(at::glow, [this] { return glow() == 0.5f; });
    clickUntil(at::trails, [this] { return trails() == 0.2f; });
    clickUntil(at::glow, [this] { return glow() == 1.0f; });
    ASSERT_FALSE(frozenShown());
    clickUntil(at::freeze, frozenShown);

    setByHost(qop::Mode, 1);
    tickUntilDrawn(*frames);
    EXPECT_TRUE(frozenShown()) << "still frozen after the rebuild";
    EXPECT_EQ(glow(), 1.0f);
    EXPECT_EQ(trails(), 0.2f);
    clickUntil(at::glow, [this] { return glow() == 0.0f; });

    destroy();
    frames.emplace();
    open();
    tickUntilDrawn(*frames);
    EXPECT_TRUE(frozenShown()) << "still frozen in a new editor";
    EXPECT_EQ(glow(), 0.0f);
    clickUntil(at::freeze, [&] { return !frozenShown(); });
    clickUntil(at::glow, [this] { return glow() == 0.5f; });
    destroy();
}

// The status text is read through the product's own function on the same
// bus; the editor's dot, from the frames it draws.
TEST_F(EditorTest, TheSendersStatusLightsUpWhenATrackDucksOnItsLetter) {
    ASSERT_TRUE(load("kit-state 1\nmode=1\n"));
    const DrawnFrames frames;
    open();
    tickUntilDrawn(frames);
    qop::Pumo sender(host.clapHost(), &qop::pumoDescriptor);
    EXPECT_EQ(sender.engine().senderStatus().text, "Nothing ducks on A");
    EXPECT_TRUE(frames.newest().shows(at::statusDot, darkGreen));

    testhost::TestPlugin ducker(pumotest::pumoModule(), host, pumotest::pumoId);
    ASSERT_TRUE(ducker.activate() && ducker.startProcessing());
    testhost::ProcessBuffers buffers({2, 2}, {2}, 256);
    const testhost::InputEvents in;
    testhost::OutputEvents out;
    ASSERT_NE(testhost::process(ducker, 256, buffers, in, out), CLAP_PROCESS_ERROR);
    EXPECT_EQ(sender.engine().senderStatus().text, "1 ducking on A");
    EXPECT_TRUE(tickUntil([&] { return frames.newest().shows(at::statusDot, litGreen); }));
    destroy();
}

// Switched from Duck to Send while the host's audio thread is between two
// blocks: the slot it held while it ducked is still fresh, but it is its own.
TEST_F(EditorTest, ASenderJustSwitchedFromDuckShowsNoDuckerOfItsOwn) {
    ASSERT_TRUE(plugin.activate() && plugin.startProcessing());
    testhost::ProcessBuffers buffers({2, 2}, {2}, 256);
    const testhost::InputEvents in;
    testhost::OutputEvents out;
    ASSERT_NE(testhost::process(plugin, 256, buffers, in, out), CLAP_PROCESS_ERROR); // listens on A
    const DrawnFrames frames;
    open();
    tickUntilDrawn(frames);

    setByHost(qop::Mode, 1);
    tickUntilDrawn(frames);
    EXPECT_TRUE(frames.newest().shows(at::statusDot, darkGreen));
    EXPECT_FALSE(frames.newest().shows(at::statusDot, litGreen));
    destroy();
}

} // namespace editortest
