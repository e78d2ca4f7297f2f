#pragma once

#include "kit/core/ParamStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The key prefix of text entries ("text.name=value").
inline constexpr std::string_view textEntryPrefix = "text.";

struct NumberEntry {
    std::string key;
    double value = 0.0;
};

struct TextEntry {
    std::string name; // without the "text." prefix
    std::string value;
};

using NumberEntries = std::vector<NumberEntry>;
using TextEntries = std::vector<TextEntry>;

inline constexpr std::string_view stateHeader = "kit-state 1";

// Header, one "%.17g" line per parameter in table order, the number entries,
// then "text." lines; every line ends with a line feed.
std::string writeStateText(const ParamStore& params, const NumberEntries& numbers, const TextEntries& texts);

// False (nothing touched) when the header is wrong. Otherwise sets the
// parameters it finds, collects unknown number keys into numbers (emptied
// first) and "text." lines into texts when given.
bool readStateText(std::string_view text, ParamStore& params, NumberEntries& numbers, TextEntries* texts);

std::string escapeText(std::string_view text);
std::string unescapeText(std::string_view text);

} // namespace kit
