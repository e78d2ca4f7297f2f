#pragma once

// VST3 strings are zero-terminated UTF-16 in arrays of int16_t; ours are UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit::vst3 {

// Writes as much of text as fits, always terminated; a character is never cut in half.
void copyUtf16(std::string_view text, std::span<std::int16_t> destination);

// The text up to its terminator or the end of the array; unpaired surrogates become U+FFFD.
std::string utf8Of(std::span<const std::int16_t> text);

} // namespace kit::vst3
