/*
 * Checks how command-line words turn into render options or into an error, without rendering
 * anything. The accepting tests go through parsed, which supplies a fixed default plug-in path,
 * and compare the resulting fields. The refusals sit in a table, each row pairing a command line
 * with the exact text of the UsageError it must raise. No test changes shared state, so they can
 * run in any order.
 */
#include "tools/render/RenderOptions.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using render::parseOptions;
using render::UsageError;

// Only handed to the parser and compared with what comes back; no test here loads it.
const std::filesystem::path defaultPlugin = "built/Pumo.clap";

render::RenderOptions parsed(const std::vector<std::string>& args) {
    return parseOptions(args, defaultPlugin);
}

// --duck and --set may be repeated, and their order is kept. A setting's key is resolved to a
// parameter id, here depth to 1 and release to 3, while the value stays as typed: "-18 dB" keeps
// its space and unit.
TEST(RenderOptions, ReadsAFullCommandLine) {
    const render::RenderOptions options =
        parsed({"--send", "kick.wav", "--duck", "bass.wav", "--duck", "pads/pad.flac", "--set", "depth=-18 dB", "--set",
                "release=1.5s", "--plugin", "other.clap", "--out", "renders"});
    EXPECT_FALSE(options.isDemo());
    EXPECT_EQ(options.send, "kick.wav");
    EXPECT_EQ(options.ducks, (std::vector<std::filesystem::path>{"bass.wav", "pads/pad.flac"}));
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(options.settings.size(), 2u);
    EXPECT_EQ(options.settings[0].param.id, 1u);
    EXPECT_EQ(options.settings[0].valueText, "-18 dB");
    EXPECT_EQ(options.settings[1].param.id, 3u);
    EXPECT_EQ(options.settings[1].valueText, "1.5s");
    EXPECT_EQ(options.plugin, "other.clap");
    EXPECT_EQ(options.outDir, "renders");
}

TEST(RenderOptions, NoFilesMeanTheDemoWithDefaults) {
    // --set alone names no file, so the run is still the demo.
    const render::RenderOptions options = parsed({"--set", "mix=75%"});
    EXPECT_TRUE(options.isDemo());
    EXPECT_EQ(options.plugin, defaultPlugin);
    EXPECT_EQ(options.outDir, "pumo-render-out");
    ASSERT_EQ(options.settings.size(), 1u);
    EXPECT_EQ(options.settings[0].param.key, "mix");
}

TEST(RenderOptions, TheEditorPlaysTheDemoOrTheFilesUntilClosedOrForSomeSeconds) {
    const render::RenderOptions demo = parsed({"--editor"});
    EXPECT_TRUE(demo.editor);
    EXPECT_TRUE(demo.isDemo());
    // No --seconds leaves the duration empty instead of giving it a number.
    EXPECT_EQ(demo.seconds, std::nullopt);
    EXPECT_FALSE(parsed({}).editor);

    // --seconds stands before --editor on purpose: the rule that one needs the other must not
    // depend on their order.
    const render::RenderOptions files =
        parsed({"--seconds", "2.5", "--send", "kick.wav", "--duck", "bass.wav", "--editor", "--set", "depth=-6"});
    EXPECT_TRUE(files.editor);
    EXPECT_EQ(files.seconds, 2.5);
    EXPECT_EQ(files.ducks, (std::vector<std::filesystem::path>{"bass.wav"}));
    EXPECT_EQ(files.settings.size(), 1u);
}

TEST(RenderOptions, HelpWinsOverWhatFollows) {
    // --bogus would be refused as an unknown option if parsing went on after --help.
    EXPECT_TRUE(parsed({"--out", "x", "--help", "--bogus"}).help);
    EXPECT_TRUE(parsed({"-h"}).help);
}

TEST(RenderOptions, EveryParameterKeyIsAccepted) {
    for (const render::ParamKey& param : render::paramKeys) {
        // The same "1" goes to each key, whatever kind of value it takes, since only the key is
        // under test.
        const render::RenderOptions options = parsed({"--set", std::string(param.key) + "=1"});
        EXPECT_EQ(options.settings.at(0).param.id, param.id) << param.key;
    }
}

struct BadCommandLine {
    std::vector<std::string> args;
    std::string message;
};

// GoogleTest finds this by its name and argument type and uses it to show the command line of a
// failing row.
void PrintTo(const BadCommandLine& line, std::ostream* out) {
    const char* separator = "";
    // The exchange yields the empty separator once and a space from then on, so "--send" and
    // "a.wav" print as "--send a.wav".
    for (const std::string& arg : line.args) {
        *out << std::exchange(separator, " ") << arg;
    }
}

class RenderOptionsError : public ::testing::TestWithParam<BadCommandLine> {};

// Parsing without an exception reaches FAIL; an exception of another type is not caught here and
// fails the test too.
TEST_P(RenderOptionsError, NamesTheMistake) {
    try {
        parsed(GetParam().args);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        // The whole message must match, not just a part. The parameter is a std::string, so the
        // texts are compared, not pointers.
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

// Some rows mark borders. "--send --duck" shows that an option name is not taken as a value, yet
// "-1" after --seconds is, and is refused as a number. "1,5" must be refused whole, not read as 1.
// a/bass.wav and b/bass.flac clash because folder and extension do not count in the name of an
// output.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderOptionsError,
    ::testing::Values(
        BadCommandLine{{"--send"}, "--send needs a value"},
        BadCommandLine{{"--send", "--duck", "bass.wav"}, "--send needs a value"},
        BadCommandLine{{"--out", ""}, "--out needs a value"},
        BadCommandLine{{"--frobnicate"}, "unknown option --frobnicate"},
        BadCommandLine{{"stray.wav"}, "unexpected argument stray.wav (files follow --send or --duck)"},
        BadCommandLine{{"--send", "kick.wav"}, "--send needs at least one --duck"},
        BadCommandLine{{"--duck", "bass.wav"}, "--duck needs a --send (the kick to duck under)"},
        BadCommandLine{{"--send", "a.wav", "--send", "b.wav", "--duck", "c.wav"}, "--send given twice"},
        BadCommandLine{{"--plugin", "a", "--plugin", "b"}, "--plugin given twice"},
        BadCommandLine{{"--set", "depth"}, "--set needs key=value, not \"depth\""},
        BadCommandLine{{"--set", "=-3"}, "--set needs key=value, not \"=-3\""},
        BadCommandLine{{"--set", "volume=-3"},
                       "unknown parameter \"volume\"; valid keys: mode, depth, sensitivity, release, source, "
                       "send_to, mute, mix, delta, lookahead"},
        BadCommandLine{{"--send", "kick.wav", "--duck", "a/bass.wav", "--duck", "b/bass.flac"},
                       "two --duck files are named bass: their outputs would overwrite each other"},
        BadCommandLine{{"--seconds", "2"}, "--seconds needs --editor"},
        BadCommandLine{{"--editor", "--seconds"}, "--seconds needs a value"},
        BadCommandLine{{"--editor", "--seconds", "0"}, "--seconds needs a number of seconds above 0, not \"0\""},
        BadCommandLine{{"--editor", "--seconds", "-1"}, "--seconds needs a number of seconds above 0, not \"-1\""},
        BadCommandLine{{"--editor", "--seconds", "1,5"}, "--seconds needs a number of seconds above 0, not \"1,5\""},
        BadCommandLine{{"--editor", "--seconds", "inf"}, "--seconds needs a number of seconds above 0, not \"inf\""},
        BadCommandLine{{"--editor", "--seconds", "1", "--seconds", "2"}, "--seconds given twice"},
        BadCommandLine{{"--editor", "--out", "renders"}, "--editor writes no files: --out does not apply"}));

} // namespace
