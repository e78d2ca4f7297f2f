#include "kit/core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The test program runs in the "C" locale, so the C library is a faithful oracle.
std::string printfText(const char* format, int precision, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

TEST(NumberText, FormatsAsPrintfInTheClassicLocale) {
    const double values[] = {0.0,      0.05,      0.125, 2.5, -12.345, 999.5, 1e-7, 0.20000000298023224,
                             1e300, // longer than any small buffer in fixed form
                             HUGE_VAL, -HUGE_VAL, NAN};
    for (const double value : values) {
        for (const int precision : {0, 1, 2, 17}) {
            SCOPED_TRACE(testing::Message() << value << " precision " << precision);
            EXPECT_EQ(kit::formatFixed(value, precision), printfText("%.*f", precision, value));
            EXPECT_EQ(kit::formatGeneral(value, precision), printfText("%.*g", precision, value));
        }
    }
}

// Unlike printf, a value that shows as zero shows no sign.
TEST(NumberText, ZeroHasNoSign) {
    EXPECT_EQ(kit::formatGeneral(-0.0, 17), "0");
    EXPECT_EQ(kit::formatFixed(-0.0, 0), "0");
    EXPECT_EQ(kit::formatFixed(-0.004, 2), "0.00");
    EXPECT_EQ(kit::formatFixed(-0.4, 0), "0");
    EXPECT_EQ(kit::formatFixed(-0.006, 2), "-0.01");
    EXPECT_EQ(kit::formatGeneral(-1e-300, 17), printfText("%.*g", 17, -1e-300));
    EXPECT_EQ(kit::formatFixed(-HUGE_VAL, 0), "-inf");
}

TEST(NumberText, ReadsAsStrtodInTheClassicLocale) {
    const std::string hugeWithNegativeExponent = "1" + std::string(400, '0') + "e-50";
    const std::string tinyWithPositiveExponent = "0." + std::string(400, '0') + "1e50";
    const std::string inputs[] = {"1.5", "-2e3x", "+.5", ".", "-", "+", "+-1", "--1", "1e", "1e+", "1,5", "",
                                  // hexadecimal
                                  "0x1.8p3", "-0X10", "0x", "0xg", "0x.", "0x.8", "0x-1", "0x+1", "0xinf", "0x1p",
                                  "0x0x1",
                                  // words, in any case
                                  "inf", "-Infinity", "INFINITx", "nan", "NaN(abc_1)", "nan(", "-nan",
                                  // out of range: infinity for an overflow, signed zero for an underflow
                                  "1e400", "-1e400", "1e-400", "-1e-400", "1e-310", "0x1p99999", "-0x1p-99999",
                                  "1e99999999999999999999", hugeWithNegativeExponent, tinyWithPositiveExponent};
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        char* end = nullptr;
        const double expected = std::strtod(input.c_str(), &end);
        const kit::NumberRead read = kit::readClassicNumber(input);
        EXPECT_EQ(read.length, static_cast<std::size_t>(end - input.c_str()));
        // Where nothing converts, the C library is only held to some zero:
        // the Windows one hands back -0 after a sign.
        if (read.length == 0)
            EXPECT_FALSE(std::signbit(read.value));
        else
            EXPECT_EQ(std::signbit(read.value), std::signbit(expected));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(read.value));
        else
            EXPECT_EQ(read.value, expected);
    }
}

} // namespace
