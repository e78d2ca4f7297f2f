// The editor through the module's gui and timer-support extensions, as a
// host drives it, on the test X display. Pointer input goes through the X
// server (XTest), as a user's would; what the editor shows is read back from
// the frames capture mode writes.
#include "products/pumo/Pumo.h"
#include "products/pumo/PumoParams.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/UniqueBus.h"

// Xlib after our own headers: it defines macros such as None and Status.
#include "tests/kit/ui/XDisplay.h"

#include <X11/extensions/XTest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using Size = testhost::TestHost::Size;

struct ViewPoint {
    int x;
    int y;
};

// Where the controls are, in view units (the editor is at zoom 1).
namespace at {
constexpr ViewPoint glow{439, 195};
constexpr ViewPoint trails{463, 195};
constexpr ViewPoint freeze{487, 195};
constexpr ViewPoint freezeBar{484, 195};
constexpr ViewPoint statusDot{36, 600};
constexpr ViewPoint firstSource{30, 594}; // Listen To "Sidechain"
constexpr ViewPoint lastSource{498, 594}; // Listen To "D"; the status line in Send mode
constexpr ViewPoint lastLetter{498, 410}; // Send To "D"; the Delta toggle in Duck mode
constexpr ViewPoint mute{30, 450};        // Mute; the Depth knob in Duck mode
} // namespace at

constexpr std::uint32_t accent = 0xE67DE3;    // the "duck" theme's colour 0
constexpr std::uint32_t litGreen = 0x97D100;  // the status line's lit dot
constexpr std::uint32_t darkGreen = 0x2E3E14; // and its unlit one

// One frame as capture mode wrote it; row 0 is the top.
class Picture {
public:
    explicit Picture(const fs::path& path) : pixels_(stbi_load(path.c_str(), &width_, &height_, nullptr, 3)) {}

    bool loaded() const { return pixels_ != nullptr; }
    // Whether the pixel is this colour, give or take what anti-aliasing blends in.
    bool shows(ViewPoint point, std::uint32_t rgb) const {
        if (!loaded() || point.x >= width_ || point.y >= height_)
            return false;
        const stbi_uc* pixel = pixels_.get() + (static_cast<std::size_t>(point.y) * static_cast<std::size_t>(width_) +
                                                static_cast<std::size_t>(point.x)) *
                                                   3;
        for (int channel = 0; channel < 3; ++channel) {
            const int want = static_cast<int>(rgb >> (16 - 8 * channel) & 0xFF);
            if (std::abs(pixel[channel] - want) > 6)
                return false;
        }
        return true;
    }

private:
    struct Free {
        void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
    };
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<stbi_uc, Free> pixels_;
};

// A folder of the test's own; gone with it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "pumo-editor-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// While it lives, every editor window made asks capture mode to write each
// frame it draws into a folder, and to redraw on every tick.
class DrawnFrames {
public:
    DrawnFrames() { ::setenv("KIT_SHOT_FRAMES", folder_.path().c_str(), 1); }
    ~DrawnFrames() { ::unsetenv("KIT_SHOT_FRAMES"); }
    DrawnFrames(const DrawnFrames&) = delete;
    DrawnFrames& operator=(const DrawnFrames&) = delete;

    std::size_t count() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
    }
    // The frame drawn last (the numbered names sort in drawing order).
    Picture newest() const {
        fs::path last;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path()))
            last = std::max(last, entry.path());
        return Picture(last);
    }

private:
    TemporaryFolder folder_;
};

// The instances of a test meet on a bus of their own; made before the fixture's plug-in.
struct OwnBus {
    pumotest::UniqueBus bus{"editor"};
};

class EditorTest : protected OwnBus, public pumotest::ModuleTest {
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
        if (!hostWindow)
            hostWindow.emplace();
        const clap_window parent = hostWindow->clapWindow();
        ASSERT_TRUE(gui()->set_parent(plugin.get(), &parent));
        ASSERT_TRUE(gui()->show(plugin.get()));
    }

    void fireTimers(int times) {
        for (int i = 0; i < times; ++i)
            host.fireTimers(plugin);
    }
    bool tickUntil(const std::function<bool()>& done) {
        return kittest::within(
            500, [this] { fireTimers(1); }, done);
    }
    // Ticks until the editor has drawn another frame, so that the newest one
    // shows what happened before the call.
    void tickUntilDrawn(const DrawnFrames& frames) {
        const std::size_t before = frames.count();
        ASSERT_TRUE(tickUntil([&] { return frames.count() > before; }));
    }

    // The host automates a parameter, and the editor sees it at its next tick.
    void setByHost(clap_id id, double newValue) {
        testhost::InputEvents in;
        testhost::OutputEvents out;
        in.paramValue(0, id, newValue);
        params()->flush(plugin.get(), in.clapEvents(), out.clapEvents());
        fireTimers(3);
    }

    // A left click at a point of the editor, through the X server.
    void click(ViewPoint point) const {
        Display* display = hostWindow->display();
        int x = 0;
        int y = 0;
        ::Window ignored = 0;
        XTranslateCoordinates(display, hostWindow->child(), DefaultRootWindow(display), point.x, point.y, &x, &y,
                              &ignored);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    // Clicks and ticks until the click has done what it should.
    void clickUntil(ViewPoint point, const std::function<bool()>& done) {
        click(point);
        EXPECT_TRUE(tickUntil(done)) << "a click at " << point.x << ", " << point.y;
    }

    // A Stage level as the project keeps it; absent while both are at their defaults.
    float savedLevel(const std::string& key, float byDefault) {
        const std::string text = saved();
        const std::size_t start = text.find("\n" + key + "=");
        if (start == std::string::npos)
            return byDefault;
        const char* number = text.data() + start + key.size() + 2;
        float level = -1;
        std::from_chars(number, text.data() + text.size(), level);
        return level;
    }
    float glow() { return savedLevel("ui.glow", 0.5f); }
    float trails() { return savedLevel("ui.trails", 0.2f); }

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

// Each press is on a control that only the mode shown has, or where the
// other mode had one. Presses in a row are far apart: close ones in quick
// succession would pair as a double click.
TEST_F(EditorTest, TheHostSwitchingTheModeRebuildsThePanels) {
    open();
    fireTimers(10);
    clickUntil(at::firstSource, [this] { return value(qop::Source) == 0; });

    setByHost(qop::Mode, 1);
    click(at::lastSource); // the status line
    clickUntil(at::lastLetter, [this] { return value(qop::SendTo) == 3; });
    clickUntil(at::mute, [this] { return value(qop::Mute) == 1; });
    EXPECT_EQ(value(qop::Source), 0) << "Send mode shows no Listen To keys";

    setByHost(qop::Mode, 0);
    clickUntil(at::lastLetter, [this] { return value(qop::Delta) == 1; });
    click(at::mute);
    clickUntil(at::lastSource, [this] { return value(qop::Source) == 5; });
    EXPECT_EQ(value(qop::SendTo), 3) << "Duck mode shows no Send To keys";
    EXPECT_EQ(value(qop::Mute), 1) << "Duck mode shows no Mute";
    EXPECT_EQ(value(qop::Depth), -12) << "a click without a drag leaves a knob as it was";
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
    const clap_plugin_descriptor descriptor{{1, 2, 6}, pumotest::pumoId, "Pumo", "Melvo", "", "",
                                            "",        "1.0.0",          "",     nullptr};
    qop::Pumo sender(host.clapHost(), &descriptor);
    EXPECT_EQ(sender.senderStatus().text, "Nothing ducks on A");
    EXPECT_TRUE(frames.newest().shows(at::statusDot, darkGreen));

    testhost::TestPlugin ducker(pumotest::pumoModule(), host, pumotest::pumoId);
    ASSERT_TRUE(ducker.activate() && ducker.startProcessing());
    testhost::ProcessBuffers buffers({2, 2}, {2}, 256);
    const testhost::InputEvents in;
    testhost::OutputEvents out;
    ASSERT_NE(testhost::process(ducker, 256, buffers, in, out), CLAP_PROCESS_ERROR);
    EXPECT_EQ(sender.senderStatus().text, "1 ducking on A");
    EXPECT_TRUE(tickUntil([&] { return frames.newest().shows(at::statusDot, litGreen); }));
    destroy();
}

// Without XdndAware on its window, a desktop drag shows that nothing can be
// dropped on the editor, and no drop reaches it.
TEST_F(EditorTest, TheEditorsWindowIsNoPlaceToDropFiles) {
    open();
    fireTimers(3);
    Display* display = hostWindow->display();
    const ::Window editor = hostWindow->child();
    ASSERT_NE(editor, 0u);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, editor, XInternAtom(display, "XdndAware", False), 0, 1, False,
                                 AnyPropertyType, &type, &format, &items, &remaining, &data),
              Success);
    if (data)
        XFree(data);
    EXPECT_EQ(type, static_cast<Atom>(None));
    EXPECT_EQ(items, 0u);
    destroy();
}

// pumo-render plays the demo with the Duck instance's editor open; capture
// mode's variables reach the module through the tool's environment.
TEST_F(EditorTest, RenderEditorRuns) {
    const TemporaryFolder folder;
    const fs::path framesFolder = folder.path() / "frames";
    fs::create_directory(framesFolder);
    const std::string command = "KIT_SHOT=" + (folder.path() / "shot.png").string() +
                                " KIT_SHOT_FRAMES=" + framesFolder.string() + " " + PUMO_RENDER_PATH +
                                " --editor --seconds 1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> chunk{};
    while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), read);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("   frames: "), std::string::npos) << output;
    EXPECT_GT(std::distance(fs::directory_iterator(framesFolder), fs::directory_iterator()), 0);
}

} // namespace
