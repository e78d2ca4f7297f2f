/*
 * Checks how ParamInfo turns values into text and typed text into values, mostly by running tables
 * of cases against a handful of shared parameters. Small builder functions make those parameters,
 * and their ranges decide the clamped results in the tables, so a range and its cases have to
 * change together. Other tests cover the length limit, the normalizing of typed text, the way from
 * value to text and back, and the same work under a locale that writes a decimal comma.
 */
#include "kit/core/NumberText.h"
#include "kit/core/ParamInfo.h"
#include "tests/host/CommaLocale.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <locale>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using kit::ParamInfo;
using kit::ParamUnit;

constexpr std::array<std::string_view, 4> sourceLabels{"Internal", "Sidechain", "A", "B"};
constexpr std::array<std::string_view, 2> shortLabels{"One", "Two"};

ParamInfo param(std::string_view key, ParamUnit unit, double min, double max) {
    // Starts with every flag off and no labels; the helpers below take a copy, set one property
    // and return it, so they can be nested.
    ParamInfo info{};
    info.key = key;
    info.unit = unit;
    info.min = min;
    info.max = max;
    return info;
}

ParamInfo logarithmic(ParamInfo info) {
    info.logarithmic = true;
    return info;
}

ParamInfo withMinusInfinity(ParamInfo info) {
    info.minusInfinityAtMin = true;
    return info;
}

ParamInfo withLabels(ParamInfo info, std::span<const std::string_view> labels) {
    // Keeps a view and not a copy, so the label array has to outlive the ParamInfo.
    info.choices = labels;
    return info;
}

const ParamInfo plain = param("plain", ParamUnit::Plain, -1000.0, 1000.0);
const ParamInfo gain = withMinusInfinity(param("gain", ParamUnit::Decibels, -60.0, 12.0));
// Without the minus-infinity flag, so its lowest value prints as a number and not as -inf.
const ParamInfo depth = param("depth", ParamUnit::Decibels, -24.0, 0.0);
const ParamInfo percent = param("percent", ParamUnit::Percent, 0.0, 100.0);
const ParamInfo frequency = logarithmic(param("frequency", ParamUnit::Frequency, 20.0, 20000.0));
const ParamInfo time = param("time", ParamUnit::Time, 0.0, 5000.0);
const ParamInfo pan = param("pan", ParamUnit::Pan, -100.0, 100.0);
const ParamInfo toggle = param("toggle", ParamUnit::Toggle, 0.0, 1.0);
const ParamInfo source = withLabels(param("source", ParamUnit::Choice, 0.0, 3.0), sourceLabels);
// The range goes up to 3 but there are two labels, so the value 3 has none and prints as its
// number.
const ParamInfo fewLabels = withLabels(param("few", ParamUnit::Choice, 0.0, 3.0), shortLabels);

struct FormatCase {
    const ParamInfo& info;
    double value;
    std::string_view text;
};

TEST(ValueText, FormatsEachUnit) {
    // Values are clamped first: 150 percent prints as 100 %. The larger unit is chosen by the
    // rounded number, so 999.4 Hz stays 999 Hz while 999.6 would round to 1000 and becomes 1.00
    // kHz. The sign follows the rounded number as well: -0.04 prints as 0.0 without a minus. The
    // double nearest to 0.05 lies just above it and so rounds up to 0.1.
    const FormatCase cases[] = {
        {plain, 0.125, "0.12"}, // printf rounds the exact half to even
        {plain, -1234.5, "-1000.00"},
        {gain, -60.0, "-inf dB"},
        {gain, -75.0, "-inf dB"},
        {gain, 3.0, "+3.0 dB"},
        {gain, -12.0, "-12.0 dB"},
        {gain, -0.04, "0.0 dB"},
        {gain, 0.05, "+0.1 dB"},
        {gain, -0.05, "-0.1 dB"},
        {depth, -24.0, "-24.0 dB"},
        {percent, 50.0, "50 %"},
        {percent, 150.0, "100 %"},
        {frequency, 5.0, "20 Hz"},
        {frequency, 999.4, "999 Hz"},
        {frequency, 999.6, "1.00 kHz"},
        {frequency, 2500.0, "2.50 kHz"},
        {time, 150.0, "150 ms"},
        {time, 999.4, "999 ms"},
        {time, 999.6, "1.00 s"},
        {time, 1500.0, "1.50 s"},
        {pan, 0.4, "C"},
        {pan, -0.4, "C"},
        {pan, -20.0, "L20"},
        {pan, 35.0, "R35"},
        {pan, 250.0, "R100"},
        {toggle, 0.5, "On"},
        {toggle, 0.4, "Off"},
        {toggle, 7.0, "On"},
        {source, 1.4, "Sidechain"},
        {source, 9.0, "B"},
        {fewLabels, 3.0, "3"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info.key << " " << c.value);
        EXPECT_EQ(c.info.formatValue(c.value), c.text);
    }
}

TEST(ValueText, FormattedTextFitsTheHostBuffer) {
    const ParamInfo huge = param("huge", ParamUnit::Plain, 0.0, 1e300);
    // With two decimals the number would need 304 characters, and the text is cut to 31.
    EXPECT_EQ(huge.formatValue(1e300).size(), 31u);

    // 30 ASCII bytes, then a two-byte character that would straddle the limit.
    constexpr std::array<std::string_view, 1> longLabel{"abcdefghijklmnopqrstuvwxyz0123\xC3\xA9"};
    const ParamInfo labelled = withLabels(param("labelled", ParamUnit::Choice, 0.0, 0.0), longLabel);
    // A cut at 31 bytes would leave the first half of the last character, so the text ends one
    // byte earlier, before it.
    EXPECT_EQ(labelled.formatValue(0.0), "abcdefghijklmnopqrstuvwxyz0123");
}

TEST(ValueText, NormalizeDropsBlanksAndLowersAsciiOnly) {
    // Blanks inside the text go too, which lets a typed "side chain" match the label "Sidechain".
    EXPECT_EQ(kit::normalizeText(" Side\tChain\r\n\v\f"), "sidechain");
    EXPECT_EQ(kit::normalizeText("-6 dB"), "-6db");
    // The two bytes of the UTF-8 letter pass unchanged, and only the ASCII Z is lowered.
    EXPECT_EQ(kit::normalizeText("\xC3\x84Z"), "\xC3\x84z");
    EXPECT_EQ(kit::normalizeText(" \t "), "");
}

struct ParseCase {
    const ParamInfo& info;
    std::string_view text;
    std::optional<double> value;
};

TEST(ValueText, ParsesEachUnit) {
    // Expected where the text must be turned down, as opposed to read as 0 or clamped.
    const std::optional<double> none;
    // Numbers outside the range are clamped: 20 dB gives 12, and "inf" gives the maximum of 1000.
    // Toggles accept four exact words, so "1.0" fails although "1" passes. Choices go by label or
    // by number, so "b" and "9" both end at 3. A suffix scales the number where the unit knows it,
    // as "1.5s" gives 1500 ms; otherwise what follows the number is ignored. "-inf" means the
    // minimum even for depth, which does not print it.
    const ParseCase cases[] = {
        {toggle, " On \t", 1.0},
        {toggle, "OFF", 0.0},
        {toggle, "1", 1.0},
        {toggle, "0", 0.0},
        {toggle, "yes", none},
        {toggle, "1.0", none},
        {toggle, "true", none},
        {toggle, "", none},
        {toggle, "  ", none},
        {source, "side chain", 1.0},
        {source, "SIDECHAIN", 1.0},
        {source, "b", 3.0},
        {source, "2", 2.0},
        {source, "9", 3.0},
        {source, "x", none},
        {gain, "-inf", -60.0},
        {gain, "-INF dB", -60.0},
        {depth, "-inf", -24.0},
        {gain, "-6db", -6.0},
        {gain, "+3", 3.0},
        {gain, "20", 12.0},
        {gain, "-in", none},
        {pan, "c", 0.0},
        {pan, "L20", -20.0},
        {pan, "r 15", 15.0},
        {pan, "l200", -100.0},
        {pan, "-30", -30.0},
        {pan, "L", none},
        {pan, "left", none},
        {frequency, "2.5khz", 2500.0},
        {frequency, "2.5k", 2500.0},
        {frequency, "2 kHz", 2000.0},
        {frequency, "20hz", 20.0},
        {frequency, "5", 20.0},
        {time, "1.5s", 1500.0},
        {time, "150ms", 150.0},
        {time, "0.5 s", 500.0},
        {time, "1,5", 1.0}, // a comma is no decimal point
        {time, "2k", 2.0},  // the kilo suffix belongs to frequencies only
        {percent, "75 %", 75.0},
        {percent, "50%", 50.0},
        {percent, "%", none},
        {plain, "1e2", 100.0},
        {plain, "0x10", 16.0},
        {plain, "abc", none},
        {plain, "inf", 1000.0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.info.key << " \"" << c.text << "\"");
        // Compares optionals, so a text that was turned down does not pass for a parsed 0.
        EXPECT_EQ(c.info.parseValue(c.text), c.value);
    }
}

// What the plug-in shows, typed back in, must show the same again.
TEST(ValueText, FormattedTextParsesBackToTheSameText) {
    for (const ParamInfo* info : {&plain, &gain, &depth, &percent, &frequency, &time, &pan, &toggle, &source}) {
        // 21 evenly spaced positions from 0 to 1, so both ends of the range are tried.
        for (int step = 0; step <= 20; ++step) {
            const std::string text = info->formatValue(info->fromNormalized(step / 20.0));
            SCOPED_TRACE(testing::Message() << info->key << " \"" << text << "\"");
            const auto parsed = info->parseValue(text);
            ASSERT_TRUE(parsed.has_value());
            // The texts are compared and not the values, because formatting rounds: 2501 Hz shows
            // as 2.50 kHz and comes back as 2500.
            EXPECT_EQ(info->formatValue(*parsed), text);
        }
    }
}

using CommaLocaleTest = testhost::CommaLocaleTest;

TEST_F(CommaLocaleTest, FormatsAndParsesWithADecimalPoint) {
    char printed[16];
    // Proves that the C library now writes a comma. Without this the checks below could pass under
    // a locale that has a decimal point anyway.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    ASSERT_STREQ(printed, "1,5") << "the locale is not in effect";

    EXPECT_EQ(kit::formatFixed(1.5, 1), "1.5");
    // This is the float 0.2 widened to a double. 17 significant digits are enough to tell any two
    // doubles apart.
    EXPECT_EQ(kit::formatGeneral(0.20000000298023224, 17), "0.20000000298023224");
    EXPECT_EQ(kit::readClassicNumber("2.5").value, 2.5);
    // Reading stops at the comma after one character even though the locale uses it as the decimal
    // point.
    EXPECT_EQ(kit::readClassicNumber("1,5").length, 1u);

    EXPECT_EQ(time.formatValue(1500.0), "1.50 s");
    EXPECT_EQ(gain.formatValue(-6.5), "-6.5 dB");
    EXPECT_EQ(frequency.formatValue(2500.0), "2.50 kHz");
    EXPECT_EQ(time.parseValue("1.5 s"), 1500.0);
    EXPECT_EQ(time.parseValue("1,5 s"), 1.0);
    EXPECT_EQ(gain.parseValue("-6.5 dB"), -6.5);
}

} // namespace
