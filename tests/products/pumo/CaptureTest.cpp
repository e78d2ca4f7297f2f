// Capture mode through the module: variables of the host process ask the
// editor for pictures while a host drives it on the test X display.
#include "tests/products/pumo/ModuleFixture.h"

#include "kit/ui/Draw.h"
#include "kit/ui/Theme.h"
#include "products/pumo/tables/PumoParams.h"
#include "products/pumo/view/PumoView.h"

#include "tests/host/Environment.h"
#include "tests/host/HostWindow.h"
#include "tests/host/TemporaryFolder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#ifdef PUMO_RENDER_PATH
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

// One variable of the process environment, naming a file, for the scope of a test.
struct ScopedVariable : testhost::ScopedVariable {
    ScopedVariable(const char* name, const fs::path& value) : testhost::ScopedVariable(name, value.string()) {}
};

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PngSize&) const = default;
};

// From the header chunk, which follows the 8-byte signature: length, "IHDR",
// then width and height as big-endian 32-bit numbers.
std::optional<PngSize> pngSize(const fs::path& path) {
    const std::string bytes = fileText(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto number = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return PngSize{number(16), number(20)};
}

using Pixel = std::array<int, 4>; // r, g, b, a

class Picture {
public:
    explicit Picture(const fs::path& path) : pixels_(stbi_load(path.string().c_str(), &width_, &height_, nullptr, 4)) {}

    bool loaded() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Row 0 is the top of the picture.
    Pixel at(int x, int y) const {
        const stbi_uc* p =
            pixels_.get() +
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

private:
    struct Free {
        void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
    };
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<stbi_uc, Free> pixels_;
};

class CaptureTest : public pumotest::ModuleTest {
protected:
    void SetUp() override {
        if (!kittest::haveDesktop())
            GTEST_SKIP() << "no desktop";
    }

    const clap_plugin_gui* gui() const { return plugin.ext<clap_plugin_gui>(CLAP_EXT_GUI); }

    // Created, embedded in a host window and shown.
    void open() {
        ASSERT_TRUE(gui()->create(plugin.get(), kittest::windowApi(), false));
        hostWindow.emplace();
        const clap_window parent = hostWindow->clapWindow();
        ASSERT_TRUE(gui()->set_parent(plugin.get(), &parent));
        ASSERT_TRUE(gui()->show(plugin.get()));
    }

    // Pugl draws once it has seen the window mapped.
    void waitUntilDrawing() {
        ASSERT_TRUE(kittest::within(
            500, [this] { tick(); }, [this] { return hostWindow->childGeometry().viewable; }));
        tick(3);
    }

    // What the editor printed while it was destroyed.
    std::string destroy() const {
        testing::internal::CaptureStdout();
        gui()->destroy(plugin.get());
        return testing::internal::GetCapturedStdout();
    }

    // Without audio the editor is still; the host automates Depth so that
    // every tick draws one frame.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            testhost::InputEvents in;
            testhost::OutputEvents out;
            in.paramValue(0, qop::Depth, ++ticks % 2 == 0 ? -12.0 : -13.0);
            params()->flush(plugin.get(), in.clapEvents(), out.clapEvents());
            host.fireTimers(plugin);
        }
    }

    // Ticks until the file is there, at most the given number of times.
    bool tickUntilWritten(const fs::path& file, int times) {
        return kittest::within(
            times, [this] { tick(); }, [&file] { return fs::exists(file); });
    }

    std::size_t filesWritten() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
    }

    const testhost::TemporaryFolder folder{"capture"};
    const fs::path& directory = folder.path();
    std::optional<kittest::HostWindow> hostWindow;
    int ticks = 0;
};

TEST_F(CaptureTest, WritesTheSeventyFifthFrameOnceAndPrintsTheFrameStatisticsAtClose) {
    const fs::path shot = directory / "shot.png";
    const ScopedVariable variable("KIT_SHOT", shot);
    open();
    tick(74); // a tick draws one frame at most, none before the window is mapped
    EXPECT_FALSE(fs::exists(shot));
    ASSERT_TRUE(tickUntilWritten(shot, 400)); // a loaded X server may skip exposes
    tick(5);
    EXPECT_EQ(filesWritten(), 1u);
    EXPECT_EQ(pngSize(shot), (PngSize{528, 640}));
    // Upright: the header's rule is the 48th row from the top, on the editor's background.
    const Picture picture(shot);
    ASSERT_TRUE(picture.loaded());
    EXPECT_EQ(picture.at(2, 47), (Pixel{47, 43, 40, 255}));
    EXPECT_EQ(picture.at(2, 46), (Pixel{18, 17, 16, 255}));

    const std::string printed = destroy();
    EXPECT_TRUE(std::regex_match(printed, std::regex("   frames: [1-9][0-9]* in the busiest second, a frame every [12] "
                                                     "tick\\(s\\), [0-9]+\\.[0-9]{2} ms each\n")))
        << printed;
}

TEST_F(CaptureTest, WritesTheLogoOnceAsSvgAndAsTransparentAndDarkPictures) {
    const ScopedVariable variable("KIT_SHOT_LOGO", directory / "logo");
    open();
    ASSERT_TRUE(tickUntilWritten(directory / "logo-dark.png", 50));
    const std::uint32_t accent = kit::ui::findTheme("duck").colours[0];
    EXPECT_EQ(fileText(directory / "logo.svg"), kit::ui::glyphSvg(qop::pumoLogo, accent));

    const Picture light(directory / "logo.png");
    const Picture dark(directory / "logo-dark.png");
    ASSERT_TRUE(light.loaded() && dark.loaded());
    ASSERT_EQ(light.width(), 256);
    ASSERT_EQ(light.height(), 256);
    ASSERT_EQ(dark.width(), 256);
    ASSERT_EQ(dark.height(), 256);
    const Pixel accentPixel{0xE6, 0x7D, 0xE3, 255};
    for (const auto& [x, y] : {std::array{0, 0}, std::array{255, 0}, std::array{0, 255}, std::array{255, 255}}) {
        EXPECT_EQ(light.at(x, y)[3], 0);
        EXPECT_EQ(dark.at(x, y), (Pixel{5, 5, 5, 255}));
    }
    // Upright: the stroke starts at the top left of the glyph's box.
    EXPECT_EQ(light.at(50, 78), accentPixel);
    EXPECT_EQ(light.at(50, 178)[3], 0);
    // Along the glow the colour is the accent's, not darkened by the coverage:
    // seventeen 8-bit blends lose up to 15 levels there, while colours left
    // premultiplied would lie at least 30 below.
    int edgePixels = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const Pixel p = light.at(x, y);
            if (p[3] < 96 || p[3] > 192)
                continue;
            ++edgePixels;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(p[c], accentPixel[c], 20) << "at " << x << ", " << y << " alpha " << p[3];
        }
    }
    EXPECT_GT(edgePixels, 100);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(dark.at(x, y)[3], 255) << "at " << x << ", " << y;

    fs::remove(directory / "logo.png");
    tick(10);
    EXPECT_FALSE(fs::exists(directory / "logo.png"));
    EXPECT_EQ(destroy(), ""); // statistics only with KIT_SHOT
}

TEST_F(CaptureTest, WritesTheLayoutOnTheFirstFrameAfterAModeSwitchAndAgainLater) {
    const fs::path layout = directory / "layout.png";
    const ScopedVariable variable("KIT_SHOT_LAYOUT", layout);
    open();
    waitUntilDrawing();
    EXPECT_FALSE(fs::exists(layout));
    ASSERT_TRUE(load("kit-state 1\nmode=1\n"));
    tick();
    ASSERT_TRUE(fs::exists(layout));
    EXPECT_EQ(pngSize(layout), (PngSize{528, 640}));
    fs::remove(layout);
    tick(30); // fewer than the 39 frames until the second picture
    EXPECT_FALSE(fs::exists(layout));
    EXPECT_TRUE(tickUntilWritten(layout, 20));
    destroy();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each picture takes the place of what is at its path: a link there is replaced,
// never written through, whether it leads to a file or nowhere.
TEST_F(CaptureTest, ReplacesLinksAtItsPathsAndNeverWritesThroughThem) {
    const fs::path elsewhere = directory / "elsewhere";
    const fs::path shots = directory / "shots";
    const fs::path frames = directory / "frames";
    for (const fs::path& made : {elsewhere, shots, frames})
        fs::create_directory(made);
    for (const char* name : {"shot.txt", "frame.txt", "logo.txt"})
        std::ofstream(elsewhere / name) << "someone else's\n";
    try {
        fs::create_symlink(elsewhere / "shot.txt", shots / "shot.png");
        fs::create_symlink(elsewhere / "frame.txt", frames / "frame-00001.png");
        fs::create_symlink(elsewhere / "logo.txt", shots / "logo.png");
        fs::create_symlink(elsewhere / "made.svg", shots / "logo.svg"); // leads nowhere
    } catch (const fs::filesystem_error& error) {
        GTEST_SKIP() << "no symbolic links here: " << error.what();
    }
    const ScopedVariable shot("KIT_SHOT", shots / "shot.png");
    const ScopedVariable logo("KIT_SHOT_LOGO", shots / "logo");
    const ScopedVariable everyFrame("KIT_SHOT_FRAMES", frames);
    open();
    ASSERT_TRUE(kittest::within(
        400, [this] { tick(); }, [&shots] { return !fs::is_symlink(shots / "shot.png"); }));
    destroy();

    for (const char* name : {"shot.txt", "frame.txt", "logo.txt"})
        EXPECT_EQ(fileText(elsewhere / name), "someone else's\n") << name;
    EXPECT_FALSE(fs::exists(elsewhere / "made.svg"));
    EXPECT_EQ(namesIn(shots), (std::vector<std::string>{"logo-dark.png", "logo.png", "logo.svg", "shot.png"}));
    for (const char* name : {"shot.png", "logo.png", "logo.svg"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shots / name))) << name;
    EXPECT_EQ(pngSize(shots / "shot.png"), (PngSize{528, 640}));
    EXPECT_EQ(pngSize(shots / "logo.png"), (PngSize{256, 256}));
    EXPECT_TRUE(fileText(shots / "logo.svg").starts_with("<svg"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(frames / "frame-00001.png")));
    EXPECT_EQ(pngSize(frames / "frame-00001.png"), (PngSize{528, 640}));
    for (const std::string& name : namesIn(frames))
        EXPECT_TRUE(std::regex_match(name, std::regex("frame-[0-9]{5}\\.png"))) << name;
}

#ifdef PUMO_RENDER_PATH
// What pumo-render prints, with the exit status.
std::pair<int, std::string> runRender(const std::string& environment, const std::string& arguments) {
    const std::string command = environment + " " + PUMO_RENDER_PATH + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {-1, "cannot run " + command};
    std::string output;
    std::array<char, 256> chunk{};
    while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe))
        output.append(chunk.data(), read);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

double secondsPlayed(const std::string& output) {
    std::smatch played;
    if (!std::regex_search(output, played, std::regex("played ([0-9.]+) s of audio")))
        return -1.0;
    return std::stod(played[1]);
}

// Written frames step the editor's animations by 1/60 s each; pumo-render plays exactly as
// much audio per frame, so the pictures move as a producer sees them in real time, even
// though writing them is slower than real time.
TEST_F(CaptureTest, PumoRenderPlaysOneSixtiethOfASecondOfAudioPerWrittenFrame) {
    const fs::path frames = directory / "frames";
    fs::create_directory(frames);
    // Shaders compiled afresh delay the first frame, as on a user's first run.
    const auto [status, output] =
        runRender("MESA_SHADER_CACHE_DISABLE=true KIT_SHOT_FRAMES=" + frames.string(), "--editor --seconds 2");
    ASSERT_EQ(status, 0) << output;
    const auto written = static_cast<double>(namesIn(frames).size());
    EXPECT_GT(written, 10.0);
    // The run may end after the audio of a frame that was not drawn any more.
    EXPECT_NEAR(secondsPlayed(output), written / 60.0, 1.0 / 60.0 + 0.006) << output << written << " frames";
}

// Frames that cannot be written cannot pace the audio: the clock does, and the run says so.
TEST_F(CaptureTest, PumoRenderPlaysByTheClockWhenNoFramesCanBeWritten) {
    const fs::path missing = directory / "missing";
    const auto [status, output] = runRender("KIT_SHOT_FRAMES=" + missing.string(), "--editor --seconds 0.5");
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("pumo-render: KIT_SHOT_FRAMES " + missing.string() +
                          " is no folder the plug-in can write frames to: the editor plays by the clock\n"),
              std::string::npos)
        << output;
    EXPECT_NEAR(secondsPlayed(output), 0.5, 0.1) << output;
}
#endif

} // namespace
