/*
 * Runs the whole render tool inside the test process and judges it by exit code, printed text and
 * the files it leaves. The fixture writes a kick and a bass into a fresh folder, and the tests
 * pass their paths to runTool. Successful runs are checked for format, length and reported
 * reduction. Failing and refused ones come from tables in which "@" stands for the test's folder,
 * and must leave no output or an unchanged folder. The last tests feed truncated files and
 * non-finite samples, which the tool must survive.
 */
#include "RenderFixture.h"

#include <cairo.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>

namespace {

namespace fs = std::filesystem;

using rendertest::fileInfo;
using rendertest::namesIn;
using rendertest::runTool;
using rendertest::snapshotOf;

// Both generated inputs use this rate, so frame counts below can be read as seconds: rate frames
// are 1 s.
constexpr int rate = 48000;

// Short generated inputs: a stereo float kick of 0.6 s and a mono 16-bit bass of 1 s.
class RenderRun : public ::testing::Test {
protected:
    // The kick's 28800 frames hold bursts at 0, 0.25 and 0.5 s, which is where the 3 hits expected
    // later come from. The bass is a steady sine of about 110 Hz: 0.0144 radians per frame times
    // 48000, divided by 2 pi. The two differ in length, channels and sample format so that a
    // mix-up of their properties would show.
    void SetUp() override {
        rendertest::writeTestFile(path("kick.wav"), rate * 6 / 10, 2, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                  [](int frame, int) { return rendertest::pulses(frame, rate); });
        rendertest::writeTestFile(path("bass.wav"), rate, 1, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int frame, int) { return static_cast<float>(0.3 * std::sin(0.0144 * frame)); });
    }

    std::string path(std::string_view name) const { return (temp.path() / name).string(); }

    // "@name" stands for the test's folder / name.
    std::vector<std::string> inFolder(std::vector<std::string> args) const {
        // Only a leading "@" is replaced, so "/dev/null" and option names pass unchanged. "@"
        // alone becomes the folder itself, which lets a test render right beside its inputs.
        for (std::string& arg : args) {
            if (arg.starts_with('@')) {
                arg = path(arg.substr(1));
            }
        }
        return args;
    }

    // Each "@" of a message stands for the test's folder and a slash.
    std::string inMessage(std::string message) const {
        // Here the "@" may stand anywhere and more than once, as in "@out/kick.send.wav would
        // overwrite the input @bass.wav".
        for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at)) {
            message.replace(at, 1, temp.path().string() + "/");
        }
        return message;
    }

    // GoogleTest builds a new fixture for each test, so each gets its own folder, removed when the
    // fixture is destroyed.
    rendertest::TempDir temp;
};

// For a file it cannot read, cairo returns an error surface instead of null, and its size reads as
// 0 by 0. A missing picture therefore fails the comparison without a crash.
std::pair<int, int> pngSize(const std::string& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    const std::pair size{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    cairo_surface_destroy(image);
    return size;
}

// The kick's result is named after its stem with ".send", the track's with ".pumped", and each
// keeps its own input's container, sample format and channel count.
TEST_F(RenderRun, WritesEachResultInItsInputsFormatAndLength) {
    const rendertest::RunResult result =
        runTool({"--send", path("kick.wav"), "--duck", path("bass.wav"), "--set", "depth=-18", "--out", path("out")});
    // The tool's error text is shown on failure; the checks below would mean little without the
    // files.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // namesIn sorts the names, so the list must be in alphabetical order. It is compared whole, so
    // a stray file left behind fails as well.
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

    // The value typed as "-18" comes back as the plug-in's settings text, with a decimal and a
    // unit.
    EXPECT_NE(result.out.find("duck settings: depth -18.0 dB\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("bass.wav: 3 hits, peak "), std::string::npos) << result.out; // kicks at 0, 0.25, 0.5 s
    EXPECT_NE(result.out.find("x real time\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("wrote 3 files to "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(RenderRun, RendersTheDemoWithoutInputs) {
    const rendertest::RunResult result = runTool({"--out", path("demo")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // 32 hits over the demo's 16 s make one every half second on average.
    EXPECT_TRUE(result.out.starts_with("demo bass: 32 hits, peak ")) << result.out;
    EXPECT_EQ(namesIn(path("demo")),
              (std::vector<std::string>{"demo-bass-dry.wav", "demo-bass-pumped.wav", "demo-dry-mix.wav",
                                        "demo-kick.wav", "demo-pumped-mix.wav", "demo-reduction.png"}));
    for (const char* name : {"demo-kick.wav", "demo-bass-pumped.wav", "demo-pumped-mix.wav"}) {
        const SF_INFO info = fileInfo(path("demo/") + name);
        // 16 s at 48 kHz are 768000 frames.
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

// These rows get numbered test names, since their suite has no name generator; the name below is
// for the printer.
struct FailingRun {
    std::string name;
    std::vector<std::string> args; // "@" stands for the test's folder
    std::string message;
};

// Shows the row's name in GoogleTest's output in place of a dump of its bytes.
void PrintTo(const FailingRun& run, std::ostream* out) {
    *out << run.name;
}

// The parameter comes in through WithParamInterface because TestWithParam would bring a second
// ::testing::Test base beside the one in RenderRun.
class RenderRunError : public RenderRun, public ::testing::WithParamInterface<FailingRun> {
protected:
    void SetUp() override {
        // The override replaces the base version, so it must call it: the rows still need kick.wav
        // and bass.wav.
        RenderRun::SetUp();
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the tool reads it.
        std::ofstream(path("notes.wav")) << "not audio\n";
        // Three channels, one more than the stereo kick has, and otherwise a valid file, so only
        // the channel count can be the reason for refusal.
        rendertest::writeTestFile(path("surround.wav"), 100, 3, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int, int) { return 0.1f; });
        // Valid by itself; it fails only next to the 48 kHz kick.
        rendertest::writeTestFile(path("cd.wav"), 100, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                  [](int, int) { return 0.1f; });
    }

    std::vector<std::string> args() const { return inFolder(GetParam().args); }
};

// A bad command line and unusable input both exit with 2. The message may be part of a longer
// text, but the tool's prefix must open it.
TEST_P(RenderRunError, ExitsWithTwoAndWritesNothing) {
    const rendertest::RunResult result = runTool(args());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.starts_with("pumo-render: ")) << result.err;
    EXPECT_NE(result.err.find(inMessage(GetParam().message)), std::string::npos) << result.err;
    // The output folder must not even be created, so the inputs have to be checked before it is.
    EXPECT_FALSE(std::filesystem::exists(path("out")));
    EXPECT_EQ(result.out, "");
}

const std::vector<std::string> kickAndBass{"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"};

// The list is taken by value, so the shared kickAndBass stays as it is for the next row.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The rows go from command-line mistakes to trouble with files. Those built on kickAndBass differ
// from a good run only in what is appended. /dev/null exists, so it gets past the "no such file"
// check and fails for being empty instead.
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
        FailingRun{"NothingCameThrough",
                   {"--send", "@kick.wav", "--duck", "/dev/null", "--out", "@out"},
                   "/dev/null: nothing came through it"},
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

// A run that would put a result where it must not go, or cannot: refused before anything is
// rendered, and the folder is left exactly as it was.
struct RefusedRun {
    std::string name;
    // Sets up the obstacle once the kick and bass exist; it gets the test's folder, as "@" is not
    // replaced in code.
    std::function<void(const fs::path& folder)> prepare;
    std::vector<std::string> args; // "@" stands for the test's folder
    std::string message;           // likewise
};

void PrintTo(const RefusedRun& run, std::ostream* out) {
    *out << run.name;
}

class RenderRunRefusal : public RenderRun, public ::testing::WithParamInterface<RefusedRun> {};

TEST_P(RenderRunRefusal, ExitsWithTwoAndChangesNothing) {
    GetParam().prepare(temp.path());
    // The snapshot must come after prepare, or the prepared files themselves would count as
    // changes.
    const auto before = snapshotOf(temp.path());
    const rendertest::RunResult result = runTool(inFolder(GetParam().args));
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(result.err.starts_with("pumo-render: ")) << result.err;
    EXPECT_NE(result.err.find(inMessage(GetParam().message)), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Contents, link targets and folders are all compared, so an input overwritten in place, a
    // replaced link and a leftover temporary file would each show.
    EXPECT_EQ(snapshotOf(temp.path()), before);
}

// copy_file throws if the target exists, so a row cannot silently replace an input that SetUp
// made.
void copyTo(const fs::path& folder, const char* from, const std::string& to) {
    fs::copy_file(folder / from, folder / to);
}

// 245 bytes plus ".pumped.wav" make 256, one above the limit, while the input's own name with
// ".wav" has 249 and can still be created.
const std::string longStem(245, 'b');

// The first rows render into the inputs' own folder, where a result's name can equal an input's.
// The next ones reach an input by another path, through a linked folder, a symbolic link or a hard
// link, so comparing paths as text would miss the clash. The rest have an output place that cannot
// take the result.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderRunRefusal,
    ::testing::Values(RefusedRun{"TheKicksResultIsTheDuckInput",
                                 [](const fs::path& folder) { copyTo(folder, "bass.wav", "kick.send.wav"); },
                                 {"--send", "@kick.wav", "--duck", "@kick.send.wav", "--out", "@"},
                                 "@kick.send.wav would overwrite the input @kick.send.wav"},
                      RefusedRun{"ATracksResultIsTheKickInput",
                                 [](const fs::path& folder) { copyTo(folder, "kick.wav", "bass.pumped.wav"); },
                                 {"--send", "@bass.pumped.wav", "--duck", "@bass.wav", "--out", "@"},
                                 "@bass.pumped.wav would overwrite the input @bass.pumped.wav"},
                      RefusedRun{
                          "OneTracksResultIsTheOtherTrack",
                          [](const fs::path& folder) { copyTo(folder, "bass.wav", "bass.pumped.wav"); },
                          {"--send", "@kick.wav", "--duck", "@bass.wav", "--duck", "@bass.pumped.wav", "--out", "@"},
                          "would overwrite the input @bass.pumped.wav"},
                      RefusedRun{"ThroughALinkedFolder",
                                 [](const fs::path& folder) {
                                     copyTo(folder, "bass.wav", "kick.send.wav");
                                     // The target "." is resolved from where the link lies, so
                                     // "linked" is the test's folder under a second name, and
                                     // @linked/kick.send.wav is the duck input.
                                     fs::create_directory_symlink(".", folder / "linked");
                                 },
                                 {"--send", "@kick.wav", "--duck", "@kick.send.wav", "--out", "@linked"},
                                 "@linked/kick.send.wav would overwrite the input @kick.send.wav"},
                      RefusedRun{"ThroughALinkToAnInput",
                                 [](const fs::path& folder) {
                                     fs::create_directory(folder / "out");
                                     // The target is relative to the link's folder, so from out it
                                     // leads back up to bass.wav. Writing the kick's result
                                     // through it would destroy the bass.
                                     fs::create_symlink("../bass.wav", folder / "out" / "kick.send.wav");
                                 },
                                 {"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"},
                                 "@out/kick.send.wav would overwrite the input @bass.wav"},
                      RefusedRun{"ThroughAHardLink",
                                 [](const fs::path& folder) {
                                     fs::create_directory(folder / "out");
                                     // A hard link has no target to follow: both names are the
                                     // same file, and only its identity on disk gives that away.
                                     fs::create_hard_link(folder / "bass.wav", folder / "out" / "bass.pumped.wav");
                                 },
                                 {"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"},
                                 "@out/bass.pumped.wav would overwrite the input @bass.wav"},
                      RefusedRun{"AResultWouldReplaceAFolder",
                                 [](const fs::path& folder) {
                                     // A folder takes the very name the bass's result needs.
                                     fs::create_directories(folder / "out" / "bass.pumped.wav");
                                     // The kick's result has a free path, but an older render lies
                                     // there. It must survive, so a run cannot replace one result
                                     // before finding that another has no place.
                                     std::ofstream(folder / "out" / "kick.send.wav") << "an older render\n";
                                 },
                                 {"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"},
                                 "@out/bass.pumped.wav is a folder: no result can take its place"},
                      RefusedRun{"OutIsADanglingLink",
                                 [](const fs::path& folder) {
                                     // Neither "gone" nor "gone/out" exists. The snapshot also
                                     // proves that the tool did not create the target to make the
                                     // link work.
                                     fs::create_directory_symlink(folder / "gone" / "out", folder / "out");
                                 },
                                 {"--send", "@kick.wav", "--duck", "@bass.wav", "--out", "@out"},
                                 "--out @out is a link to @gone/out, which does not exist"},
                      RefusedRun{"AResultNameIsTooLong",
                                 [](const fs::path& folder) { copyTo(folder, "bass.wav", longStem + ".wav"); },
                                 {"--send", "@kick.wav", "--duck", "@" + longStem + ".wav", "--out", "@out"},
                                 longStem + ".pumped.wav: a name of 256 bytes, and a file name here has at most 255"}));

// A file as its container names it.
struct ShortFile {
    std::string name;
    // The container bits of a libsndfile format; the test adds the 16-bit sample format to them.
    int container;
    // Given without its dot; it names both the input and the result that is looked for.
    std::string extension;
};

void PrintTo(const ShortFile& file, std::ostream* out) {
    *out << file.name;
}

class RenderRunShortFile : public RenderRun, public ::testing::WithParamInterface<ShortFile> {};

// libsndfile itself reads only the frames that are there; the run says so, whether the header
// that announces more is a RIFF one or the ds64 chunk of an RF64 file.
TEST_P(RenderRunShortFile, SaysHowManyFramesItHeld) {
    const fs::path cut = path("cut." + GetParam().extension);
    // A full second is written first, so the header announces 48000 frames before the file is cut.
    rendertest::writeTestFile(cut, rate, 1, rate, GetParam().container | SF_FORMAT_PCM_16,
                              [](int frame, int) { return static_cast<float>(0.3 * std::sin(0.0144 * frame)); });
    // rate serves as a byte count here: 24000 mono frames of 2 bytes are 48000 bytes. Only the end
    // of the file goes, so the header keeps its old count.
    fs::resize_file(cut, fs::file_size(cut) - rate); // the last half second: 24000 frames of 2 bytes
    const rendertest::RunResult result =
        runTool({"--send", path("kick.wav"), "--duck", cut.string(), "--out", path("out")});
    // A short file is worth a warning, not a failure: the run still succeeds and writes its
    // results.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The full error output is compared, so the warning must appear exactly once and alone.
    EXPECT_EQ(result.err,
              "pumo-render: " + cut.string() + " ends early: read 24000 of the 48000 frames its header announces\n");
    // The kick's 0.6 s, as long as the longer input.
    EXPECT_EQ(fileInfo(path("out/cut.pumped." + GetParam().extension)).frames, 28800);
}

// The generator names the tests after their containers. GoogleTest accepts only letters, digits
// and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Table, RenderRunShortFile,
                         ::testing::Values(ShortFile{"Wav", SF_FORMAT_WAV, "wav"},
                                           ShortFile{"Rf64", SF_FORMAT_RF64, "rf64"}),
                         [](const ::testing::TestParamInfo<ShortFile>& tested) { return tested.param.name; });

// Both in dB, and negative where the track is turned down.
struct Reduction {
    double peak;
    double mean;
};

// Reads the first "peak ... dB, mean ... dB" in the tool's output, so it suits runs with a single
// ducked track. For "peak -18.0 dB, mean -4.2 dB" it gives -18.0 and -4.2.
Reduction reductionIn(const std::string& summary) {
    std::smatch found;
    if (!std::regex_search(summary, found, std::regex("peak (-?[0-9.]+) dB, mean (-?[0-9.]+) dB"))) {
        // FAIL would need a function returning void. The zeros returned after this also miss the
        // caller's demand for a peak below -6 dB.
        ADD_FAILURE() << "no reduction in " << summary;
        return {};
    }
    return {std::stod(found[1]), std::stod(found[2])};
}

// Share of pixels in which two pictures of one size differ.
double differingShare(const std::string& first, const std::string& second) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(first.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(second.c_str());
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    // Stays at 1, wholly different, when a picture cannot be read or the sizes do not match.
    double share = 1.0;
    if (width > 0 && width == cairo_image_surface_get_width(b) && height == cairo_image_surface_get_height(b)) {
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            // The stride counts bytes and can exceed the width of a row, so it is added to the
            // byte pointer before the cast to 32-bit pixels.
            const auto* rowA = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) + y * stride);
            const auto* rowB = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) + y * stride);
            for (int x = 0; x < width; ++x) {
                // A pixel counts as a whole: a small change in one colour weighs as much as a new
                // colour.
                differing += rowA[x] != rowB[x] ? 1 : 0;
            }
        }
        share = static_cast<double>(differing) / (static_cast<double>(width) * height);
    }
    // The pixel data belongs to the surfaces, so they may go only after the last row has been
    // read.
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return share;
}

// NaN and infinities scattered over a ducked track: the plug-in plays on, and the reduction
// measured and plotted is that of the same track without them.
TEST_F(RenderRun, NonFiniteSamplesDoNotDistortTheMeasuredReduction) {
    // The same sine as the fixture's bass, but written below as stereo float, because 16-bit
    // samples cannot hold NaN or infinity.
    const auto tone = [](int frame, int) { return static_cast<float>(0.3 * std::sin(0.0144 * frame)); };
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const auto spoiled = [&tone](int frame, int channel) {
        // About 2 % of the frames are spoiled by the two rules together. Frame 0 and other
        // multiples of both numbers become NaN, as this test comes first.
        if (frame % 97 == 0) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        if (frame % 89 == 0) {
            // Opposite signs in the two channels, so that adding left and right gives NaN and not
            // just infinity.
            return channel == 0 ? infinity : -infinity;
        }
        return tone(frame, channel);
    };
    // A folder each lets both tracks be called bass.wav, so the results and the printed lines
    // carry the same names. writeTestFile does not create folders.
    fs::create_directories(path("clean"));
    fs::create_directories(path("spoiled"));
    rendertest::writeTestFile(path("clean/bass.wav"), rate, 2, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, tone);
    rendertest::writeTestFile(path("spoiled/bass.wav"), rate, 2, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT, spoiled);
    const rendertest::RunResult clean =
        runTool({"--send", path("kick.wav"), "--duck", path("clean/bass.wav"), "--out", path("clean/out")});
    const rendertest::RunResult dirty =
        runTool({"--send", path("kick.wav"), "--duck", path("spoiled/bass.wav"), "--out", path("spoiled/out")});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_EQ(dirty.exitCode, 0) << dirty.err;

    const Reduction expected = reductionIn(clean.out);
    const Reduction measured = reductionIn(dirty.out);
    // The reference itself must show clear ducking; otherwise two runs that did nothing would
    // agree and pass.
    EXPECT_LT(expected.peak, -6.0) << clean.out;
    // Spoiled frames may shift the figures slightly, but by no more than 0.3 dB.
    EXPECT_NEAR(measured.peak, expected.peak, 0.3) << dirty.out;
    EXPECT_NEAR(measured.mean, expected.mean, 0.3) << dirty.out;
    EXPECT_NE(dirty.out.find("bass.wav: 3 hits"), std::string::npos) << dirty.out;
    // Of the 1200 by 300 pixels of a plot, fewer than 3600 may differ, so the drawn curve is
    // checked as well as the printed numbers.
    EXPECT_LT(differingShare(path("clean/out/bass.reduction.png"), path("spoiled/out/bass.reduction.png")), 0.01);
}

} // namespace
