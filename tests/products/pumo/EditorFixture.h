#pragma once

// The ducker's editor through the module's gui and timer-support extensions,
// as a host drives it on the test desktop. Pointer input goes through the
// window system, as a user's would; what the editor shows is read back from
// the frames capture mode writes.
#include "products/pumo/plugin/Pumo.h"
#include "products/pumo/tables/PumoParams.h"
#include "tests/host/Environment.h"
#include "tests/host/HostWindow.h"
#include "tests/host/TemporaryFolder.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

// Each test file that reads pictures keeps its own copy of the reader.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace editortest {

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
constexpr ViewPoint firstSource{30, 554}; // Listen To "Sidechain"
constexpr ViewPoint lastSource{340, 554}; // Listen To "D"; nothing in Send mode
constexpr ViewPoint lastLetter{498, 410}; // Send To "D"; the Mix knob in Duck mode
constexpr ViewPoint delta{498, 370};      // the Delta toggle; nothing in Send mode
constexpr ViewPoint mute{30, 450};        // Mute; the Depth knob in Duck mode
} // namespace at

constexpr std::uint32_t accent = 0xE67DE3;    // the "duck" theme's colour 0
constexpr std::uint32_t litGreen = 0x97D100;  // the status line's lit dot
constexpr std::uint32_t darkGreen = 0x2E3E14; // and its unlit one

// One frame as capture mode wrote it; row 0 is the top.
class Picture {
public:
    explicit Picture(const fs::path& path) : pixels_(stbi_load(path.string().c_str(), &width_, &height_, nullptr, 3)) {}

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
struct TemporaryFolder : testhost::TemporaryFolder {
    TemporaryFolder() : testhost::TemporaryFolder("editor") {}
};

// While it lives, every editor window made asks capture mode to write each
// frame it draws into a folder, and to redraw on every tick.
class DrawnFrames {
public:
    DrawnFrames() = default;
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
    testhost::ScopedVariable variable_{"KIT_SHOT_FRAMES", folder_.path().string()};
};

// The instances of a test meet on a bus of their own; made before the fixture's plug-in.
struct OwnBus {
    pumotest::UniqueBus bus{"editor"};
};

class EditorTest : protected OwnBus, public pumotest::ModuleTest {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
        ASSERT_NE(gui(), nullptr);
    }

    const clap_plugin_gui* gui() const { return plugin.ext<clap_plugin_gui>(CLAP_EXT_GUI); }
    bool create() const { return gui()->create(plugin.get(), kittest::windowApi(), false); }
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

    // A left click at a point of the editor, through the pointer, as a user's.
    void click(ViewPoint point) const { hostWindow->click(kittest::Button::Left, point.x, point.y); }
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

} // namespace editortest
