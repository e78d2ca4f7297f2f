#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kit::ui {

// A name and five 0x00RRGGBB colours: accent, bright accent, dark accent,
// accent text, text on accent.
struct Theme {
    std::string_view name;
    std::array<std::uint32_t, 5> colours;
};

inline constexpr std::array<Theme, 11> themes{{
    {"example", {0xA4A4A4, 0xB4B4B4, 0x242424, 0xA4A4A4, 0x121212}},
    {"duck", {0xE67DE3, 0xF78DF4, 0x341833, 0xE67DE3, 0x141014}},
    {"ember", {0xE8833A, 0xF5994F, 0x3A2210, 0xE8833A, 0x160E08}},
    {"moss", {0x8FBF3F, 0xA3D152, 0x26330F, 0x8FBF3F, 0x0F1408}},
    {"tide", {0x3FA7D6, 0x57BAE6, 0x10293A, 0x3FA7D6, 0x081218}},
    {"brass", {0xD6B13F, 0xE6C457, 0x3A3010, 0xD6B13F, 0x181408}},
    {"rust", {0xC8553D, 0xDA6B52, 0x3A1A12, 0xC8553D, 0x180B08}},
    {"mint", {0x4FD6A5, 0x66E6B8, 0x123A2D, 0x4FD6A5, 0x081812}},
    {"violet", {0x9A7DE6, 0xAD91F5, 0x241A3A, 0x9A7DE6, 0x100C18}},
    {"coral", {0xF27E7E, 0xFF9494, 0x3D1C1C, 0xF27E7E, 0x180C0C}},
    {"frost", {0xB8D4E6, 0xCCE3F2, 0x2A3540, 0xB8D4E6, 0x101418}},
}};

// The named theme, or the first ("example") when there is none.
constexpr const Theme& findTheme(std::string_view name) {
    for (const Theme& theme : themes)
        if (theme.name == name)
            return theme;
    return themes.front();
}

} // namespace kit::ui
