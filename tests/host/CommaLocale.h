#pragma once

// Hosts may switch the process to a comma-decimal locale; texts the plug-in
// writes must not follow it. A test on this fixture runs under such a locale
// (scripts/setup.sh installs de_DE.UTF-8) or is skipped, never passes without one.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string_view>

namespace testhost {

class CommaLocaleTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
            try {
                std::locale::global(std::locale(name)); // also sets the C library's locale
            } catch (const std::runtime_error&) {
                continue;
            }
            if (std::localeconv()->decimal_point == std::string_view(","))
                return;
        }
        std::locale::global(previous_);
        GTEST_SKIP() << "no comma-decimal locale installed";
    }

    void TearDown() override { std::locale::global(previous_); }

private:
    std::locale previous_;
};

} // namespace testhost
