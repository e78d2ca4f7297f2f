#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Locale-independent number texts: a host may have set a comma-decimal locale.
namespace kit {

// printf "%.<precision>f" in the classic locale.
std::string formatFixed(double value, int precision);

// printf "%.<precision>g" in the classic locale.
std::string formatGeneral(double value, int precision);

struct NumberRead {
    double value = 0.0;
    std::size_t length = 0; // bytes consumed; 0 when no number was read
};

// Reads a number at the start of text as strtod does in the classic locale
// (sign, decimal and exponent forms, hexadecimal, inf, infinity, nan).
NumberRead readClassicNumber(std::string_view text);

} // namespace kit
