// What the editor shows does not depend on how it draws: frames drawn the usual way (what
// holds still kept offscreen, a program per paint) against the same frames drawn whole in
// NanoVG's own way (KIT_SHOT_PLAIN), as capture mode writes them. A fixed sequence of audio,
// automation, pointer input, Stage settings and a mode switch is played through the module
// once each way, one block of audio and one step per frame, so that frame n shows the same in
// both runs whatever the timing. X11 only: there the editor draws a frame only when asked to,
// while Windows may paint it on its own between ticks, and the frames would not line up. The
// window itself, where a frame may show only what moved, must show what the frame holds.
#include "tests/products/pumo/EditorFixture.h"

#include "tests/host/TestBuffers.h"
#include "tests/host/TestEvents.h"

// After our own headers: Xlib defines macros such as None, Status and True.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace {

namespace fs = std::filesystem;
using editortest::ViewPoint;

constexpr double sampleRate = 48000.0;
constexpr std::uint32_t blockFrames = 800; // a 60th of a second
constexpr int kickEveryBlocks = 24;
constexpr int lastFrame = 150;
constexpr int stopsPlayingAt = 125; // the display settles after the host stops
constexpr int maxTicksPerFrame = 500;
constexpr int maxChannelDifference = 1; // of 255
constexpr int windowCheckEvery = 10;    // frames

// Where the pointer goes, in view units at zoom 1.
constexpr ViewPoint depthKnob{62, 430};
constexpr ViewPoint helpButton{432, 24};
constexpr ViewPoint zoomButton{484, 24};
// The zoom a click on the zoom button goes to from 100 %; the host's window holds it, not 200 %.
constexpr double zoomedTo = 1.5;
constexpr ViewPoint outside{900, 900}; // in the host's window, beside the editor

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    Picture() = default;
    explicit Picture(const fs::path& path) {
        int channels = 0;
        if (stbi_uc* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 4)) {
            rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
            stbi_image_free(pixels);
        }
    }
};

// What an X window shows now, as RGBA rows from the top.
Picture windowPicture(std::uintptr_t window) {
    Picture picture;
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    XWindowAttributes attributes{};
    if (!display || !XGetWindowAttributes(display.get(), window, &attributes))
        return picture;
    XImage* image = XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    const auto channel = [image](unsigned long pixel, unsigned long mask) {
        return static_cast<unsigned char>((pixel & mask) >> std::countr_zero(mask));
    };
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.rgba.insert(picture.rgba.end(), {channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                                     channel(pixel, image->blue_mask), 255});
        }
    }
    XDestroyImage(image);
    return picture;
}

// The largest difference of one channel of one pixel, and where it is.
struct Difference {
    int largest = 0;
    int x = 0;
    int y = 0;
};

Difference compare(const Picture& a, const Picture& b) {
    Difference found;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        const int difference = std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
        if (difference > found.largest) {
            const auto pixel = static_cast<int>(i / 4);
            found = {difference, pixel % a.width, pixel / a.width};
        }
    }
    return found;
}

// The parameter is the editor's zoom.
class FrameIdentityTest : protected editortest::OwnBus,
                          public pumotest::ModuleTest,
                          public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
    }

    // Plays the sequence with a fresh instance and editor; the folder holding its frames.
    fs::path play(bool plain) {
        const fs::path frames = folder.path() / (plain ? "plain" : "layered");
        fs::create_directories(frames);
        const testhost::ScopedVariable framesVariable("KIT_SHOT_FRAMES", frames.string());
        std::optional<testhost::ScopedVariable> plainVariable;
        if (plain)
            plainVariable.emplace("KIT_SHOT_PLAIN", "1");

        testhost::TestPlugin instance(pumotest::pumoModule(), host, pumotest::pumoId);
        loadState(instance, "kit-state 1\nui.zoom=" + std::to_string(GetParam()) + "\n");
        EXPECT_TRUE(instance.activate(sampleRate, 1, blockFrames));
        EXPECT_TRUE(instance.startProcessing());
        const auto* gui = instance.ext<clap_plugin_gui>(CLAP_EXT_GUI);
        EXPECT_TRUE(gui->create(instance.get(), kittest::windowApi(), false));
        kittest::HostWindow window;
        const clap_window parent = window.clapWindow();
        EXPECT_TRUE(gui->set_parent(instance.get(), &parent));
        EXPECT_TRUE(gui->show(instance.get()));

        std::uint64_t played = 0;
        for (int frame = 1; frame <= lastFrame; ++frame) {
            testhost::InputEvents in;
            act(frame, instance, window, in);
            if (frame < stopsPlayingAt)
                playBlock(instance, in, played);
            const auto written = [&] { return fileCount(frames) >= static_cast<std::size_t>(frame); };
            if (!kittest::within(
                    maxTicksPerFrame, [&] { host.fireTimers(instance); }, written)) {
                ADD_FAILURE() << "frame " << frame << " was not drawn";
                break;
            }
            if (!plain && frame % windowCheckEvery == 0)
                shownInWindow[frame] = windowPicture(window.child());
        }
        gui->destroy(instance.get());
        return frames;
    }

    // What happens before the frame's block.
    void act(int frame, const testhost::TestPlugin& instance, const kittest::HostWindow& window,
             testhost::InputEvents& in) const {
        switch (frame) {
        case 1:
            in.paramValue(0, qop::Source, 0); // the sidechain
            break;
        case 30:
            in.paramValue(0, qop::Depth, -24.0);
            break;
        case 40:
            movePointer(window, depthKnob);
            break;
        case 50:
            movePointer(window, editortest::at::glow); // its tooltip
            break;
        case 60:
            window.movePointer(outside.x, outside.y);
            loadState(instance, "kit-state 1\nui.glow=1\nui.trails=0.7\n");
            break;
        case 70:
            click(window, helpButton, frame);
            break;
        case 75:
            movePointer(window, depthKnob); // the help follows the pointer
            break;
        case 85:
            click(window, helpButton, frame);
            break;
        case 95:
            in.paramValue(0, qop::Mode, 1); // Send: the editor is rebuilt
            break;
        case 110:
        case 118:
            click(window, editortest::at::freeze, frame);
            break;
        case 121:
            // A window of a new size: the frames after it must fill it.
            if (GetParam() < zoomedTo)
                click(window, zoomButton, frame);
            break;
        default:
            break;
        }
    }

    ViewPoint pixel(ViewPoint at) const {
        return {static_cast<int>(at.x * GetParam()), static_cast<int>(at.y * GetParam())};
    }
    void movePointer(const kittest::HostWindow& window, ViewPoint at) const {
        window.movePointer(pixel(at).x, pixel(at).y);
    }
    // Clicks a second apart in the events' own time, so that none pairs with the one before.
    void click(const kittest::HostWindow& window, ViewPoint at, int frame) const {
        window.click(kittest::Button::Left, pixel(at).x, pixel(at).y, static_cast<unsigned long>(frame) * 1000);
    }

    static void loadState(const testhost::TestPlugin& instance, std::string text) {
        testhost::InputStream stream(std::move(text));
        EXPECT_TRUE(instance.ext<clap_plugin_state>(CLAP_EXT_STATE)->load(instance.get(), stream.clapStream()));
    }

    // A held low chord on the main input, a kick on the sidechain.
    void playBlock(const testhost::TestPlugin& instance, const testhost::InputEvents& in, std::uint64_t& played) {
        for (std::uint32_t i = 0; i < blockFrames; ++i) {
            const double t = static_cast<double>(played + i) / sampleRate;
            const auto bass = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 55.0 * t) +
                                                 0.2 * std::sin(2 * std::numbers::pi * 82.4 * t));
            const double sinceKick = std::fmod(t, kickEveryBlocks * blockFrames / sampleRate);
            const auto kick =
                static_cast<float>(std::exp(-sinceKick * 30.0) * std::sin(2 * std::numbers::pi * 60.0 * sinceKick));
            for (const std::size_t channel : {0u, 1u}) {
                buffers.input(0, channel)[i] = bass;
                buffers.input(1, channel)[i] = kick;
            }
        }
        testhost::OutputEvents out;
        testhost::process(instance, blockFrames, buffers, in, out);
        played += blockFrames;
    }

    static std::size_t fileCount(const fs::path& folder) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    editortest::TemporaryFolder folder;
    std::map<int, Picture> shownInWindow; // of the frames drawn in layers, by number
    testhost::ProcessBuffers buffers{{2, 2}, {2}, blockFrames};
};

TEST_P(FrameIdentityTest, FramesDrawnInLayersMatchFramesDrawnWhole) {
    const fs::path plain = play(true);
    const fs::path layered = play(false);
    ASSERT_EQ(fileCount(plain), static_cast<std::size_t>(lastFrame));
    ASSERT_EQ(fileCount(layered), static_cast<std::size_t>(lastFrame));
    for (int frame = 1; frame <= lastFrame; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", frame);
        const Picture expected(plain / name);
        const Picture shown(layered / name);
        ASSERT_FALSE(expected.rgba.empty()) << name;
        ASSERT_EQ(shown.width, expected.width) << name;
        ASSERT_EQ(shown.height, expected.height) << name;
        const Difference difference = compare(expected, shown);
        EXPECT_LE(difference.largest, maxChannelDifference)
            << name << " differs by " << difference.largest << " at " << difference.x << ", " << difference.y;
        if (frame % windowCheckEvery != 0)
            continue;
        const Picture& window = shownInWindow[frame];
        ASSERT_EQ(window.rgba.size(), shown.rgba.size()) << name;
        const Difference fromWindow = compare(shown, window);
        EXPECT_EQ(fromWindow.largest, 0) << "the window does not show " << name << " at " << fromWindow.x << ", "
                                         << fromWindow.y;
    }
}

// 1.5: edges fall between device pixels.
INSTANTIATE_TEST_SUITE_P(Zoom, FrameIdentityTest, ::testing::Values(1.0, 1.5));

} // namespace
