#include "kit/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace kit {
namespace {

// Enough for the shortest texts; longer ones (huge fixed values) grow the buffer.
constexpr std::size_t initialTextCapacity = 64;

// Negative zero, or a small negative value rounded to zero ("-0", "-0.00").
bool isSignedZero(std::string_view text) {
    return text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos;
}

// A value that shows as zero shows no sign, in a display text as in a saved state.
std::string formatWith(double value, std::chars_format format, int precision) {
    std::string text(initialTextCapacity, '\0');
    for (;;) {
        const auto result = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
        if (result.ec == std::errc{}) {
            text.resize(static_cast<std::size_t>(result.ptr - text.data()));
            if (isSignedZero(text))
                text.erase(0, 1);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// strtod wants a digit right after "0x" (or after "0x."); from_chars would also
// take "inf", "nan" or a second sign there.
bool startsWithHexDigits(std::string_view text) {
    const std::string_view digits = !text.empty() && text.front() == '.' ? text.substr(1) : text;
    return !digits.empty() && isHexDigit(digits.front());
}

// Cap keeps the exponent arithmetic from overflowing; any exponent past it is
// far outside the double range anyway.
constexpr long long exponentCap = 1'000'000'000;

long long readExponent(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t start = !text.empty() && (text.front() == '-' || text.front() == '+') ? 1 : 0;
    long long exponent = 0;
    for (std::size_t i = start; i < text.size() && isDecimalDigit(text[i]); ++i)
        exponent = std::min(exponent * 10 + (text[i] - '0'), exponentCap);
    return negative ? -exponent : exponent;
}

// Power of the leading significant digit of a digit sequence such as
// "0012.5" (1) or "0.003" (-3), in digits of its base.
long long leadingDigitPower(std::string_view digits) {
    long long integerDigits = 0;
    long long fractionZeros = 0;
    bool pastPoint = false;
    bool significant = false;
    for (const char c : digits) {
        if (c == '.') {
            pastPoint = true;
            continue;
        }
        significant = significant || c != '0';
        if (significant && !pastPoint)
            ++integerDigits;
        else if (!significant && pastPoint)
            ++fractionZeros;
    }
    return integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
}

// from_chars leaves the value alone when it is out of range; strtod gives
// infinity for an overflow and zero for an underflow. The matched text tells
// which: an out-of-range magnitude of at least 1 overflowed.
bool overflowed(std::string_view matched, bool hex) {
    const std::size_t mark = matched.find_first_of(hex ? "pP" : "eE");
    const std::string_view digits = matched.substr(0, mark);
    const long long exponent = mark == std::string_view::npos ? 0 : readExponent(matched.substr(mark + 1));
    const long long bitsPerDigit = hex ? 4 : 1;
    const long long power = std::clamp(leadingDigitPower(digits), -exponentCap, exponentCap);
    return power * bitsPerDigit + exponent >= 0;
}

// Reads an unsigned number in the given format, as from_chars does but with
// strtod's results for out-of-range values.
NumberRead readUnsigned(std::string_view text, std::chars_format format) {
    if (text.empty() || text.front() == '-')
        return {};
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, format);
    const auto length = static_cast<std::size_t>(result.ptr - text.data());
    if (result.ec == std::errc::result_out_of_range) {
        const bool hex = format == std::chars_format::hex;
        return {overflowed(text.substr(0, length), hex) ? std::numeric_limits<double>::infinity() : 0.0, length};
    }
    if (result.ec != std::errc{})
        return {};
    return {value, length};
}

NumberRead readHex(std::string_view text) {
    const std::string_view digits = text.substr(2);
    if (!startsWithHexDigits(digits))
        return {0.0, 1}; // only the leading "0" is a number
    NumberRead read = readUnsigned(digits, std::chars_format::hex);
    read.length += 2;
    return read;
}

} // namespace

std::string formatFixed(double value, int precision) {
    return formatWith(value, std::chars_format::fixed, precision);
}

std::string formatGeneral(double value, int precision) {
    return formatWith(value, std::chars_format::general, precision);
}

NumberRead readClassicNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t signLength = !text.empty() && (negative || text.front() == '+') ? 1 : 0;
    const std::string_view body = text.substr(signLength);
    NumberRead read = hasHexPrefix(body) ? readHex(body) : readUnsigned(body, std::chars_format::general);
    if (read.length == 0)
        return {};
    read.length += signLength;
    if (negative)
        read.value = -read.value;
    return read;
}

} // namespace kit
