/*
 * Pins the text form of a plugin's state: a header line, one key=value line per parameter in table
 * order, then extra numbers, then text entries under a "text." prefix. The tests write a
 * ParamStore to such text, read it back into a second store, and feed the reader wrong headers,
 * odd numbers, unknown keys and CRLF line ends. Known keys go to the store, while other numbers
 * and texts land in the two entry lists that the caller supplies.
 */
#include "kit/state/StateText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using kit::NumberEntries;
using kit::NumberEntry;
using kit::ParamInfo;
using kit::ParamUnit;
using kit::TextEntries;
using kit::TextEntry;

using NumberPairs = std::vector<std::pair<std::string, double>>;
using TextPairs = std::vector<std::pair<std::string, std::string>>;

// Pairs compare and print in test failures; the entry structs do neither.
NumberPairs pairs(const NumberEntries& entries) {
    NumberPairs result;
    for (const NumberEntry& e : entries)
        result.emplace_back(e.key, e.value);
    return result;
}

TextPairs pairs(const TextEntries& entries) {
    TextPairs result;
    for (const TextEntry& e : entries)
        result.emplace_back(e.name, e.value);
    return result;
}

ParamInfo param(std::uint32_t id, std::string_view key, ParamUnit unit, double min, double max, double defaultValue) {
    // Fields not set here keep their value-initialised state.
    ParamInfo info{};
    info.id = id;
    info.key = key;
    info.unit = unit;
    info.min = min;
    info.max = max;
    info.defaultValue = defaultValue;
    return info;
}

// A ducker-shaped table: the keys and defaults of a fresh instance.
const std::array records{
    param(0, "mode", ParamUnit::Choice, 0, 1, 0),
    param(1, "depth", ParamUnit::Decibels, -36, 0, -12),
    param(2, "sensitivity", ParamUnit::Percent, 0, 100, 50),
    param(3, "release", ParamUnit::Time, 10, 1000, 150),
    param(4, "source", ParamUnit::Choice, 0, 5, 2),
    param(5, "send_to", ParamUnit::Choice, 0, 3, 0),
    param(6, "mute", ParamUnit::Toggle, 0, 1, 0),
    param(7, "mix", ParamUnit::Percent, 0, 100, 100),
    param(8, "delta", ParamUnit::Plain, -1, 1, 0),
};

constexpr std::string_view freshState = "kit-state 1\nmode=0\ndepth=-12\nsensitivity=50\nrelease=150\nsource=2\n"
                                        "send_to=0\nmute=0\nmix=100\ndelta=0\nui.zoom=1\n";

class StateTextTest : public testing::Test {
protected:
    // A store starts at the defaults in the table, so mix reads 100 until a test changes it.
    kit::ParamStore params{records};
    NumberEntries numbers;
    TextEntries texts;
};

TEST_F(StateTextTest, WritesAFreshInstanceByteForByte) {
    EXPECT_EQ(kit::writeStateText(params, {{"ui.zoom", 1.0}}, {}), freshState);
}

TEST_F(StateTextTest, WritesEnoughDigitsToRestoreEveryBit) {
    // Widening 0.2f to double gives a value that needs 17 significant digits to come back bit for
    // bit.
    params.set(8, static_cast<double>(0.2f));
    params.set(7, 0.5);
    // The note holds a backslash and an n, not a line break; the writer copies it as it stands, so
    // escaping is left to the caller.
    const std::string text =
        kit::writeStateText(params, {{"meter", static_cast<double>(0.7f)}}, {{"note", "a\\nb"}, {"", "x"}});
    EXPECT_EQ(text, "kit-state 1\nmode=0\ndepth=-12\nsensitivity=50\nrelease=150\nsource=2\nsend_to=0\nmute=0\n"
                    "mix=0.5\ndelta=0.20000000298023224\nmeter=0.69999998807907104\ntext.note=a\\nb\ntext.=x\n");

    // Starts at the defaults, so the changed mix and delta can come from the text alone.
    kit::ParamStore restored{records};
    ASSERT_TRUE(kit::readStateText(text, restored, numbers, &texts));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(restored.valueAt(i), params.valueAt(i)) << records[i].key;
    EXPECT_EQ(pairs(numbers), (NumberPairs{{"meter", static_cast<double>(0.7f)}}));
    EXPECT_EQ(pairs(texts), (TextPairs{{"note", "a\\nb"}, {"", "x"}}));
}

TEST_F(StateTextTest, RefusesAWrongHeaderAndTouchesNothing) {
    for (const std::string_view text : {"", "kit-state", "kit-state 2\nmix=1\n", "Kit-state 1\nmix=1\n",
                                        "\xEF\xBB\xBFkit-state 1\nmix=1\n", "kit-state1\nmix=1\n"}) {
        SCOPED_TRACE(text);
        // Filled beforehand because a refused text must leave the lists alone, whereas an accepted
        // one clears old numbers.
        NumberEntries kept{{"ui.zoom", 2.0}};
        TextEntries keptTexts{{"note", "x"}};
        EXPECT_FALSE(kit::readStateText(text, params, kept, &keptTexts));
        EXPECT_EQ(pairs(kept), (NumberPairs{{"ui.zoom", 2.0}}));
        EXPECT_EQ(pairs(keptTexts), (TextPairs{{"note", "x"}}));
        EXPECT_EQ(params.get(7), 100.0);
    }
}

TEST_F(StateTextTest, AcceptsAHeaderWithoutLinesOrWithTrailingText) {
    numbers = {{"stale", 1.0}};
    EXPECT_TRUE(kit::readStateText("kit-state 1", params, numbers, &texts));
    EXPECT_TRUE(numbers.empty());

    // The rest of the header line is ignored, so extra is not collected, and the last line counts
    // even without a line break.
    EXPECT_TRUE(kit::readStateText("kit-state 1 extra=5\nmix=25", params, numbers, &texts));
    EXPECT_EQ(params.get(7), 25.0);
    EXPECT_TRUE(numbers.empty());
}

TEST_F(StateTextTest, ReadsValuesAsFromCharsAndSkipsTheRest) {
    struct Case {
        std::string_view value;
        double mix; // the parameter after the line, which starts at 50
    };
    // Numbers too large for a double, a leading plus or space, and NaN leave the 50 in place.
    // Reading stops at the first character that does not fit, so "0x40" is 0. What parses is then
    // held to 0..100: -7 gives 0 and INF gives 100.
    const Case cases[] = {
        {"25", 25.0},  {"0.5abc", 0.5}, {"2.5e1", 25.0}, {"1e999", 50.0}, {"+1", 50.0},  {" 1", 50.0},   {"", 50.0},
        {"abc", 50.0}, {"0x40", 0.0},   {"-7", 0.0},     {"INF", 100.0},  {"nan", 50.0}, {"150", 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        kit::ParamStore store{records};
        store.set(7, 50.0);
        const std::string text = "kit-state 1\nmix=" + std::string(c.value) + "\n";
        ASSERT_TRUE(kit::readStateText(text, store, numbers, &texts));
        EXPECT_EQ(store.get(7), c.mix);
        // A refused value of a known key is not passed on as an unknown number.
        EXPECT_TRUE(numbers.empty());
    }
}

TEST_F(StateTextTest, CollectsUnknownKeysAndTextLines) {
    const std::string_view text = "kit-state 1\n"
                                  "ui.zoom=1.5\n"
                                  "Mix=10\n"  // keys are case-sensitive
                                  "odd=nan\n" // kept: only parameters refuse a NaN
                                  "no equals sign\n"
                                  "\n"
                                  "bad=x\n"
                                  "text.note=a=b \\n\n" // byte for byte: escapes and blanks stay
                                  "text.title=first\n"
                                  "text.count=5\n"
                                  "text.=empty name\n"
                                  "tex=1\n"
                                  "ui.zoom=2\n"
                                  "text.title=last\n";
    ASSERT_TRUE(kit::readStateText(text, params, numbers, &texts));
    // Every unknown line is collected in text order, so a key given twice ends with its last value.
    ASSERT_EQ(numbers.size(), 5u);
    // Index 2 is the "odd" line, after ui.zoom and Mix.
    EXPECT_TRUE(std::isnan(numbers[2].value));
    numbers[2].value = 0.0; // NaN never compares equal
    EXPECT_EQ(pairs(numbers),
              (NumberPairs{{"ui.zoom", 1.5}, {"Mix", 10.0}, {"odd", 0.0}, {"tex", 1.0}, {"ui.zoom", 2.0}}));
    EXPECT_EQ(
        pairs(texts),
        (TextPairs{{"note", "a=b \\n"}, {"title", "first"}, {"count", "5"}, {"", "empty name"}, {"title", "last"}}));
    EXPECT_EQ(params.get(7), 100.0);

    // Without a text list the text lines are dropped; "text.count=5" does not turn into a number.
    NumberEntries withoutTexts;
    ASSERT_TRUE(kit::readStateText(text, params, withoutTexts, nullptr));
    EXPECT_EQ(withoutTexts.size(), 5u);
}

TEST_F(StateTextTest, ReadsCrLfTextAsLfText) {
    const std::string lf = "kit-state 1\nmix=25\nui.zoom=2\ntext.note=a\n";
    std::string crlf;
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    kit::ParamStore fromCrlf{records};
    NumberEntries crlfNumbers;
    TextEntries crlfTexts;
    ASSERT_TRUE(kit::readStateText(lf, params, numbers, &texts));
    ASSERT_TRUE(kit::readStateText(crlf, fromCrlf, crlfNumbers, &crlfTexts));
    EXPECT_EQ(fromCrlf.get(7), params.get(7));
    EXPECT_EQ(pairs(crlfNumbers), pairs(numbers));
    EXPECT_EQ(pairs(crlfTexts), pairs(texts));
    // The comparison above would also pass if both lists were wrong alike, so the value itself is
    // checked for a stray carriage return.
    EXPECT_EQ(pairs(texts), (TextPairs{{"note", "a"}}));
}

TEST(StateTextEscape, EscapesLineBreaksAndBackslashes) {
    struct Case {
        std::string_view raw;
        std::string_view escaped;
    };
    // A backslash is doubled so that a raw backslash followed by n does not come back as a line
    // break.
    const Case cases[] = {
        {"plain", "plain"}, {"a\nb", "a\\nb"}, {"back\\slash", "back\\\\slash"}, {"\\n", "\\\\n"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(kit::escapeText(c.raw), c.escaped);
        EXPECT_EQ(kit::unescapeText(c.escaped), c.raw);
    }
    // Carriage returns are lost in escaping, so this text does not survive the round trip.
    EXPECT_EQ(kit::escapeText("a\r\nb\r"), "a\\nb");
    // An unknown escape loses its backslash, and a lone one at the end stays.
    EXPECT_EQ(kit::unescapeText("\\q\\\\"), "q\\");
    EXPECT_EQ(kit::unescapeText("end\\"), "end\\");
}

} // namespace
