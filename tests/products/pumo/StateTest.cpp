// Project state through the host's state extension and its streams.
#include "products/pumo/tables/PumoParams.h"
#include "tests/products/pumo/ModuleFixture.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <algorithm>
#include <optional>

namespace {

using pumotest::ModuleTest;
using StateTest = ModuleTest;

// Loads state texts through the plug-in's CLAP state extension, saves them again and compares the
// whole text, single lines or parameter values. Most tests go through the helpers of ModuleTest;
// those about failures and the first block drive the streams and the plug-in themselves. An
// instance keeps its state between loads, so the order of loads within a test matters. Numeric ids
// follow the lines of this text from 0: 1 is depth, 2 sensitivity, 3 release, 4 source, 6 mute, 7
// mix and 8 delta.
const std::string freshState = "kit-state 1\n"
                               "mode=0\n"
                               "depth=-12\n"
                               "sensitivity=50\n"
                               "release=150\n"
                               "source=2\n"
                               "send_to=0\n"
                               "mute=0\n"
                               "mix=100\n"
                               "delta=0\n"
                               "lookahead=1\n"
                               "ui.zoom=1\n";

// The other slot is a whole state text kept on one line. Its line ends are written as a backslash
// and an n, and only the real newline at the very end closes the entry.
const std::string abState = "kit-state 1\n"
                            "mode=0\n"
                            "depth=-20\n"
                            "sensitivity=50\n"
                            "release=150\n"
                            "source=2\n"
                            "send_to=0\n"
                            "mute=0\n"
                            "mix=100\n"
                            "delta=0\n"
                            "lookahead=0\n"
                            "ui.zoom=1.5\n"
                            "kit.ab=0\n"
                            "text.kit.preset=Pump\n"
                            "text.kit.other=kit-state 1\\nmode=0\\ndepth=-12\\nsensitivity=50\\nrelease=150\\n"
                            "source=2\\nsend_to=0\\nmute=0\\nmix=100\\ndelta=0\\n\n";

std::string withLines(std::string_view lines) {
    return "kit-state 1\n" + std::string(lines);
}

TEST_F(StateTest, FreshInstanceSavesTheDefaults) {
    EXPECT_EQ(saved(), freshState);
}

// Saved before Lookahead existed: the project loads as it sounded, without it.
TEST_F(StateTest, AProjectWithoutLookaheadLoadsWithItOff) {
    // Switched on first, so the next load has to turn it off and cannot pass by leaving it alone.
    // The default is 1, so a missing line does not mean the default either.
    ASSERT_TRUE(load(withLines("lookahead=1\n")));
    ASSERT_EQ(value(qop::Lookahead), 1);
    ASSERT_TRUE(load(withLines("mode=0\ndepth=-20\n")));
    EXPECT_EQ(value(qop::Lookahead), 0);
    EXPECT_EQ(value(qop::Depth), -20);
}

TEST_F(StateTest, PresetAndOtherSlotSurviveALoadAndSave) {
    ASSERT_TRUE(load(abState));
    EXPECT_EQ(saved(), abState);
    EXPECT_EQ(value(1), -20);
    // Three rules in one load: a kit.ab that is no number turns the earlier 0 into 1, a preset
    // without a line keeps its name, and the nested text comes back character for character,
    // doubled backslash included.
    ASSERT_TRUE(load(withLines("kit.ab=nan\ntext.kit.other=kit-state 1\\ndepth=-3\\ntext.note=a\\\\b\\n\n")));
    const std::string again = saved();
    EXPECT_NE(again.find("kit.ab=1\n"), std::string::npos) << again;
    EXPECT_NE(again.find("text.kit.preset=Pump\n"), std::string::npos) << again; // kept: not in the text
    EXPECT_NE(again.find("text.kit.other=kit-state 1\\ndepth=-3\\ntext.note=a\\\\b\\n\n"), std::string::npos) << again;
}

TEST_F(StateTest, CarriageReturnsInTextsDoNotOutliveALoad) {
    // Kept, they would not survive the save: the reloaded save would differ.
    struct Case {
        const char* lines;
        const char* saves;
    };
    // In the second case the escaped text holds two lines, "text.=a" and "b". The save drops the
    // carriage return and puts the text. line after the other.
    for (const Case& c : {
             Case{"text.kit.preset=S\r\r\n", "text.kit.preset=S\n"},
             Case{"text.kit.other=\rtext.=a\\nb\n", "text.kit.other=b\\ntext.=a\\n\n"},
         }) {
        ASSERT_TRUE(load(withLines(c.lines)));
        const std::string first = saved();
        EXPECT_NE(first.find(c.saves), std::string::npos) << first;
        ASSERT_TRUE(load(first));
        // The saved form must be stable: loading it and saving again may not change it further.
        EXPECT_EQ(saved(), first);
    }
}

TEST_F(StateTest, StreamChunkSizesDoNotMatter) {
    const std::string text = withLines("depth=-7.5\nui.zoom=2\n");
    ASSERT_TRUE(load(text, 1));
    const std::string byBytes = saved();
    // Going back to the defaults in between makes the second load prove itself; otherwise the
    // values left by the first would satisfy the comparison.
    ASSERT_TRUE(load(freshState));
    ASSERT_TRUE(load(text, 4096));
    EXPECT_EQ(saved(), byBytes);

    testhost::OutputStream trickle(3);
    ASSERT_TRUE(state()->save(plugin.get(), trickle.clapStream()));
    EXPECT_EQ(trickle.bytes, byBytes);
    // The text is about 120 characters long, so at three a call it takes some 40 calls. A save
    // that gave up after a short write would stay below 30.
    EXPECT_GT(trickle.calls, 30);
}

TEST_F(StateTest, StreamFailuresChangeNothing) {
    testhost::InputStream failing(withLines("depth=-30\n"), 5);
    // The 22 characters need five reads of up to 5, so the third one fails in the middle of the
    // text. Nothing may be applied from the part already read.
    failing.failOnCall = 3;
    EXPECT_FALSE(state()->load(plugin.get(), failing.clapStream()));
    EXPECT_EQ(value(1), -12);
    EXPECT_TRUE(host.paramRescans.empty());

    // A write that takes zero bytes counts as a failure just like an error. Only the second call
    // misbehaves, so a save that simply tried again would succeed and fail this check.
    for (const bool zero : {true, false}) {
        testhost::OutputStream stopping(4);
        (zero ? stopping.zeroOnCall : stopping.failOnCall) = 2;
        EXPECT_FALSE(state()->save(plugin.get(), stopping.clapStream()));
    }
    EXPECT_FALSE(state()->save(plugin.get(), nullptr));
    EXPECT_FALSE(state()->load(plugin.get(), nullptr));
}

TEST_F(StateTest, RefusedTextsChangeNothing) {
    // Values away from the defaults, so that a refused text that reset the instance would be
    // noticed. The rescan caused by this load is cleared before the refusals are counted.
    ASSERT_TRUE(load(withLines("depth=-30\nui.zoom=2\n")));
    const std::string before = saved();
    host.paramRescans.clear();
    // The header has to start at the first byte, in this case and with version 1: an empty text, a
    // missing or different version, a capital K and a UTF-8 byte order mark are each refused.
    for (const char* text :
         {"", "kit-state", "kit-state 2\ndepth=-1\n", "Kit-state 1\ndepth=-1\n", "\xEF\xBB\xBFkit-state 1\ndepth=-1\n"})
        EXPECT_FALSE(load(text)) << text;
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(host.paramRescans.empty());
}

TEST_F(StateTest, LoadAsksTheHostToRescanValues) {
    ASSERT_TRUE(load(withLines("mode=1\n")));
    ASSERT_EQ(host.paramRescans.size(), 1u);
    EXPECT_EQ(host.paramRescans[0], CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(value(0), 1);
    // With the host no longer offering its params extension, the load still succeeds and merely
    // has nobody to tell, so the count stays at one.
    host.offers.params = false;
    EXPECT_TRUE(load(withLines("mode=0\n")));
    EXPECT_EQ(host.paramRescans.size(), 1u);
}

// A host that restores the project it just saved, or one the instance already
// plays, must not take the load for an edit of the project.
TEST_F(StateTest, LoadAsksForARescanOnlyWhenAValueChanged) {
    ASSERT_TRUE(load(freshState));
    // Zoom and glow change here but are not parameters, so no rescan is due. The lookahead line is
    // needed, since leaving it out would switch that parameter off and count as a change.
    ASSERT_TRUE(load(withLines("lookahead=1\nui.zoom=2\nui.glow=1\n")));
    EXPECT_TRUE(host.paramRescans.empty());
    ASSERT_TRUE(load(withLines("depth=-20\n")));
    EXPECT_EQ(host.paramRescans.size(), 1u);
    ASSERT_TRUE(load(saved()));
    EXPECT_EQ(host.paramRescans.size(), 1u);
}

// Hosts activate before they restore a project, and may set values before
// the first block: mute, mix and delta then hold from the first sample on,
// with no ramp from where they were.
TEST(RestoredValues, HoldFromTheFirstSampleOfTheFirstBlock) {
    struct HostSets {
        clap_id id;
        double value;
    };
    struct Case {
        const char* lines;
        std::optional<HostSets> then;
    };
    constexpr clap_id delta = 8;
    // Nothing ducks (letter D has no sender), so each case plays silence once settled.
    for (const Case& c : {
             Case{"mode=1\nmute=1\n", std::nullopt},
             Case{"source=5\ndelta=1\n", std::nullopt},
             Case{"source=5\nmix=0\ndelta=1\n", std::nullopt},
             Case{"source=5\n", HostSets{delta, 1.0}},
         }) {
        const pumotest::UniqueBus bus("settle");
        testhost::TestHost host;
        testhost::TestPlugin plugin(pumotest::pumoModule(), host, pumotest::pumoId);
        // The order is the point of the test: activate, load, flush, and only then start
        // processing. A value that was merely given as a new target would still be ramping in the
        // first block.
        ASSERT_TRUE(plugin.activate());
        testhost::InputStream stream(withLines(c.lines), testhost::unlimitedChunk);
        ASSERT_TRUE(plugin.ext<clap_plugin_state>(CLAP_EXT_STATE)->load(plugin.get(), stream.clapStream()));
        testhost::InputEvents in;
        testhost::OutputEvents out;
        if (c.then) {
            testhost::InputEvents sets;
            sets.paramValue(0, c.then->id, c.then->value);
            plugin.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->flush(plugin.get(), sets.clapEvents(), out.clapEvents());
        }
        ASSERT_TRUE(plugin.startProcessing());
        testhost::ProcessBuffers buffers({2, 2}, {2}, 256);
        for (const std::size_t channel : {0u, 1u})
            std::ranges::fill(buffers.input(0, channel), 0.5f);
        testhost::process(plugin, 256, buffers, in, out);
        const auto output = buffers.output(0, 0);
        // The input is a constant 0.5, so even a short ramp from the old value would leave samples
        // that are not zero. All 256 must be exactly zero.
        EXPECT_EQ(std::ranges::count(output, 0.0f), 256) << c.lines << "first sample " << output[0];
    }
}

TEST_F(StateTest, ReadsLinesLeniently) {
    // A number is read as far as it goes, so 0.5abc gives 0.5, but a leading space or plus sign
    // makes the line count for nothing: mix stays at 100 and release at 150. An empty value, a key
    // in another case and a line without an equals sign are skipped too. Of two source lines the
    // later wins, even without a newline at its end, and neither carriage returns nor words after
    // the version do harm.
    ASSERT_TRUE(load("kit-state 1 with more\r\n"
                     "sensitivity=0.5abc\r\n"
                     "mix= 5\n"
                     "release=+300\n"
                     "delta=\n"
                     "Depth=-1\n"
                     "junk\n"
                     "source=3\n"
                     "source=4"));
    EXPECT_EQ(value(2), 0.5);
    EXPECT_EQ(value(7), 100);
    EXPECT_EQ(value(3), 150);
    EXPECT_EQ(value(8), 0);
    EXPECT_EQ(value(1), -12);
    EXPECT_EQ(value(4), 4);
}

TEST_F(StateTest, EditorValuesAreClampedAndSnapped) {
    struct Case {
        const char* lines;
        const char* saves;
    };
    // The cases build on each other in one instance: zoom is clamped to 0.5 by the second, and the
    // third and sixth expect to find it still there. Glow 0.25 saves as 0, while trails keeps its
    // value. The long decimals are floats written with a double's digits: the float nearest to 0.7
    // is 0.69999998807907104.
    for (const Case& c : {
             Case{"ui.zoom=7\n", "ui.zoom=3\n"},
             Case{"ui.zoom=0.1\n", "ui.zoom=0.5\n"},
             Case{"ui.zoom=nan\n", "ui.zoom=0.5\n"}, // a zoom that is no number is skipped
             Case{"ui.trails=0.7\n", "ui.glow=0.5\nui.trails=0.69999998807907104\n"},
             Case{"ui.glow=0.25\nui.trails=0.2\n", "ui.glow=0\nui.trails=0.20000000298023224\n"},
             Case{"ui.glow=0.75\nui.trails=0.45\n", "ui.zoom=0.5\n"}, // back at the defaults: not written
             Case{"ui.glow=9\nui.trails=-1\n", "ui.glow=1\nui.trails=0\n"},
         }) {
        ASSERT_TRUE(load(withLines(c.lines)));
        EXPECT_NE(saved().find(c.saves), std::string::npos) << c.lines << "---\n" << saved();
    }
}

// A host may send -0.0 (a curve drawn down to zero, a value it negated): the
// parameter shows zero and the project saves zero, with no sign.
TEST_F(StateTest, NegativeZeroFromTheHostShowsAndSavesAsZero) {
    struct Case {
        clap_id id;
        const char* text;
        const char* line;
    };
    // The expected lines begin and end with a newline, so a match has to be a whole line and not
    // the tail of a longer key or the start of a longer number.
    const Case cases[] = {
        {2, "0 %", "\nsensitivity=0\n"},
        {6, "Off", "\nmute=0\n"},
        {7, "0 %", "\nmix=0\n"},
        {1, "0.0 dB", "\ndepth=0\n"},
    };
    testhost::InputEvents in;
    for (const Case& c : cases)
        in.paramValue(0, c.id, -0.0);
    testhost::OutputEvents out;
    params()->flush(plugin.get(), in.clapEvents(), out.clapEvents());
    const std::string state = saved();
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.id, value(c.id)), c.text) << c.id;
        EXPECT_NE(state.find(c.line), std::string::npos) << c.line << "---\n" << state;
    }
    // Covers the entire text, including entries outside the four cases.
    EXPECT_EQ(state.find("=-0"), std::string::npos) << state;
}

} // namespace
