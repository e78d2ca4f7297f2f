#include "RenderFixture.h"

#include <cairo.h>

#include <fstream>

namespace {

using rendertest::fileInfo;
using rendertest::namesIn;
using rendertest::runTool;

constexpr int rate = 48000;

// Short generated inputs: a stereo float kick of 0.6 s and a mono 16-bit bass of 1 s.
class RenderRun : public ::testing::Test {
protected:
    void SetUp() override {
        rendertest::writeTestFile(path("kick.wav"), rate * 6 / 10, 2, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                  [](int frame, int) { return rendertest::pulses(frame, rate); });
        rendertest::writeTestFile(path("bass.wav"), rate, 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int frame, int) { return static_cast<float>(0.3 * std::sin(0.0144 * frame)); });
    }

    std::string path(std::string_view name) const { return (temp.path() / name).string(); }

    rendertest::TempDir temp;
};

std::pair<int, int> pngSize(const std::string& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    const std::pair size{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    cairo_surface_destroy(image);
    return size;
}

TEST_F(RenderRun, WritesEachResultInItsInputsFormatAndLength) {
    const rendertest::RunResult result =
        runTool({"--send", path("kick.wav"), "--duck", path("bass.wav"), "--set", "depth=-18", "--out", path("out")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(namesIn(path("out")),
              (std::vector<std::string>{"bass.pumped.wav", "bass.reduction.png", "kick.send.wav"}));

    const SF_INFO pumped = fileInfo(path("out/bass.pumped.wav"));
    EXPECT_EQ(pumped.frames, rate);
    EXPECT_EQ(pumped.channels, 1);
    EXPECT_EQ(pumped.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const SF_INFO sent = fileInfo(path("out/kick.send.wav"));
    EXPECT_EQ(sent.frames, rate); // padded to the longer bass
    EXPECT_EQ(sent.channels, 2);
    EXPECT_EQ(sent.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(pngSize(path("out/bass.reduction.png")), (std::pair{1200, 300}));

    EXPECT_NE(result.out.find("duck settings: depth -18.0 dB\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("bass.wav: 3 hits, peak "), std::string::npos) << result.out; // kicks at 0, 0.25, 0.5 s
    EXPECT_NE(result.out.find("x real time\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("wrote 3 files to "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(RenderRun, RendersTheDemoWithoutInputs) {
    const rendertest::RunResult result = runTool({"--out", path("demo")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("demo bass: 32 hits, peak ")) << result.out;
    EXPECT_EQ(namesIn(path("demo")),
              (std::vector<std::string>{"demo-bass-dry.wav", "demo-bass-pumped.wav", "demo-dry-mix.wav",
                                        "demo-kick.wav", "demo-pumped-mix.wav", "demo-reduction.png"}));
    for (const char* name : {"demo-kick.wav", "demo-bass-pumped.wav", "demo-pumped-mix.wav"}) {
        const SF_INFO info = fileInfo(path("demo/") + name);
        EXPECT_EQ(info.frames, 16 * rate) << name;
        EXPECT_EQ(info.channels, 2) << name;
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << name;
    }
}

TEST_F(RenderRun, HelpGoesToStandardOutput) {
    const rendertest::RunResult result = runTool({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("usage: pumo-render"));
}

struct FailingRun {
    std::string name;
    std::vector<std::string> args; // "@" stands for the test's folder
    std::string message;
};

void PrintTo(const FailingRun& run, std::ostream* out) {
    *out << run.name;
}

class RenderRunError : public RenderRun, public ::testing::WithParamInterface<FailingRun> {
protected:
    void SetUp() override {
        RenderRun::SetUp();
        std::ofstream(path("notes.wav")) << "not audio\n";
        rendertest::writeTestFile(path("surround.wav"), 100, 3, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int, int) { return 0.1f; });
        rendertest::writeTestFile(path("cd.wav"), 100, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int, int) { return 0.1f; });
    }

    std::vector<std::string> args() const {
        std::vector<std::string> filled = GetParam().args;
        for (std::string& arg : filled) {
            if (arg.starts_with('@')) {
                arg = path(arg.substr(1));
            }
        }
        return filled;
    }
};

TEST_P(RenderRunError, ExitsWithTwoAndWritesNothing) {
    const rendertest::RunResult result = runTool(args());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.starts_with("pumo-render: ")) << result.err;
    std::string message = GetParam().message;
    if (const std::size_t at = message.find('@'); at != std::string::npos) {
        message.replace(at, 1, temp.path().string() + "/");
    }
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(path("out")));
    EXPECT_EQ(result.out, "");
}

const std::vector<std::string> kickAndBass{"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenderRunError,
    ::testing::Values(
        FailingRun{"UnknownOption", with(kickAndBass, {"--loud"}), "unknown option --loud"},
        FailingRun{"MissingValue", with(kickAndBass, {"--set"}), "--set needs a value"},
        FailingRun{"UnknownKey", with(kickAndBass, {"--set", "attack=5"}), "unknown parameter \"attack\""},
        FailingRun{"UnreadableValue", with(kickAndBass, {"--set", "mix=half"}),
                   "cannot read \"half\" as a value for mix"},
        FailingRun{
            "MissingFile", {"--send", "@kick.wav", "--duck", "@gone.wav", "--out", "@out"}, "@gone.wav: no such file"},
        FailingRun{"NotAudio",
                   {"--send", "@notes.wav", "--duck", "@bass.wav", "--out", "@out"},
                   "cannot read @notes.wav: Format not recognised"},
        FailingRun{"TooManyChannels",
                   {"--send", "@kick.wav", "--duck", "@surround.wav", "--out", "@out"},
                   "@surround.wav: 3 channels are unsupported"},
        FailingRun{"MixedSampleRates",
                   {"--send", "@kick.wav", "--duck", "@cd.wav", "--out", "@out"},
                   "all inputs must share one sample rate"},
        FailingRun{"SendAlone", {"--send", "@kick.wav", "--out", "@out"}, "--send needs at least one --duck"},
        FailingRun{"DuckAlone", {"--duck", "@bass.wav", "--out", "@out"}, "--duck needs a --send"},
        FailingRun{"NoModule", with(kickAndBass, {"--plugin", "@none.clap"}), "cannot load the plug-in"},
        FailingRun{"OutIsAFile",
                   {"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@kick.wav"},
                   "--out @kick.wav is not a folder"}));

} // namespace
