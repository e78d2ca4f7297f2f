#include "kit/vst3_base/ClassId.h"
#include "kit/vst3_base/Utf16.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kit::vst3::classIdOf;
using kit::vst3::uuidText;

// Name-based SHA-1 UUIDs in the DNS name space, as RFC 4122 derives them
// (the first as the RFC's own example gives it); the last is the id
// the earlier clap-wrapper build of Pumo.vst3 reported.
TEST(ClassIdTest, IsTheNameBasedSha1UuidOfTheClapId) {
    EXPECT_EQ(uuidText(classIdOf("www.example.com")), "2ED6657DE927568B95E12665A8AEA6A2");
    EXPECT_EQ(uuidText(classIdOf("python.org")), "886313E13B8A53729B900C9AEE199E5D");
    EXPECT_EQ(uuidText(classIdOf("io.qe4.pumo")), "4E7E9D0406155830ABF4073B6A8DD754");
}

// The wrapper kept the UUID's first three fields in the x86 byte order.
TEST(ClassIdTest, KeepsTheFirstFieldsInTheByteOrderOfTheEarlierBuild) {
    const kit::vst3::ClassId expected{0x04, 0x9D, 0x7E, 0x4E, 0x15, 0x06, 0x30, 0x58,
                                      0xAB, 0xF4, 0x07, 0x3B, 0x6A, 0x8D, 0xD7, 0x54};
    EXPECT_EQ(classIdOf("io.qe4.pumo"), expected);
}

std::vector<std::int16_t> units(std::initializer_list<int> values) {
    std::vector<std::int16_t> out;
    for (const int v : values)
        out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    return out;
}

TEST(Utf16Test, CarriesEveryPlaneAndNeverCutsACharacter) {
    struct Case {
        const char* utf8;
        std::size_t room;
        std::vector<std::int16_t> utf16;
    };
    const Case cases[] = {
        {"-inf dB", 16, units({'-', 'i', 'n', 'f', ' ', 'd', 'B', 0})},
        {"\xE2\x88\x9E dB", 16, units({0x221E, ' ', 'd', 'B', 0})},
        {"a\xF0\x9F\x8E\xB5", 16, units({'a', 0xD83C, 0xDFB5, 0})},
        {"a\xF0\x9F\x8E\xB5", 3, units({'a', 0})},
        {"abc", 3, units({'a', 'b', 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::vector<std::int16_t> written(c.room, 0x55);
        kit::vst3::copyUtf16(c.utf8, written);
        written.resize(c.utf16.size());
        EXPECT_EQ(written, c.utf16);
    }
    EXPECT_EQ(kit::vst3::utf8Of(units({0x221E, 'x', 0xD83C, 0xDFB5, 0})), "\xE2\x88\x9Ex\xF0\x9F\x8E\xB5");
    EXPECT_EQ(kit::vst3::utf8Of(units({0xDFB5, 'x', 0})), "\xEF\xBF\xBDx");
}

} // namespace
