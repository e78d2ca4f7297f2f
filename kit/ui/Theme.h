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

// The framework's plain default and the themes its products choose.
inline constexpr std::array<Theme, 2> themes{{
    {"example", {0xA4A4A4, 0xB4B4B4, 0x242424, 0xA4A4A4, 0x121212}},
    {"duck", {0xE67DE3, 0xF78DF4, 0x341833, 0xE67DE3, 0x141014}},
}};

// The named theme, or the first ("example") when there is none.
constexpr const Theme& findTheme(std::string_view name) {
    for (const Theme& theme : themes)
        if (theme.name == name)
            return theme;
    return themes.front();
}

} // namespace kit::ui
