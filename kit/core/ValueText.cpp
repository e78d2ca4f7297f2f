/*
 * Formats parameter values for display and reads typed text back into values, with the rules
 * chosen by the parameter's unit. On the way out, formatValue clamps the value, formats it and
 * cuts the result to the host's limit. On the way in, parseValue first strips blanks and lowers
 * case, so the parse helpers compare against lower-case, blank-free text. What they return is
 * unclamped until parseValue limits it at the end.
 */
#include "kit/core/NumberText.h"
#include "kit/core/ParamInfo.h"

#include <cmath>

namespace kit {
namespace {

// Hosts hand over 32-byte buffers, terminator included.
constexpr std::size_t maxValueTextLength = 31;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through intact.
char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Cuts to the host's limit without splitting a UTF-8 sequence.
std::string limitLength(std::string text) {
    if (text.size() <= maxValueTextLength)
        return text;
    std::size_t end = maxValueTextLength;
    // text[end] is the first byte to be cut. If it continues a character, the cut moves back to
    // that character's lead byte: a three-byte character at bytes 30 to 32 is dropped whole,
    // leaving 30 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string formatDecibels(const ParamInfo& info, double v) {
    if (info.minusInfinityAtMin && v <= info.min)
        return "-inf dB";
    // Below display resolution: "0.0", never "-0.0".
    if (std::fabs(v) < 0.05)
        return "0.0 dB";
    std::string text = v < 0.0 ? std::string() : std::string("+");
    return text.append(formatFixed(v, 1)).append(" dB");
}

std::string formatFrequency(double v) {
    // The rounded value decides, so 999.6 shows as "1.00 kHz" and not as "1000 Hz".
    if (std::round(v) < 1000.0)
        return formatFixed(v, 0) + " Hz";
    return formatFixed(v / 1000.0, 2) + " kHz";
}

std::string formatTime(double v) {
    if (std::round(v) < 1000.0)
        return formatFixed(v, 0) + " ms";
    return formatFixed(v / 1000.0, 2) + " s";
}

std::string formatPan(double v) {
    if (std::fabs(v) < 0.5)
        return "C";
    std::string text(1, v < 0.0 ? 'L' : 'R');
    return text.append(formatFixed(std::fabs(v), 0));
}

// The fraction is dropped, so 1.9 shows label 1; a value outside the list is shown as a plain
// number.
std::string formatChoice(const ParamInfo& info, double v) {
    // Compared as doubles first: converting a NaN or a huge value is undefined.
    if (v >= 0.0 && v < static_cast<double>(info.choices.size()))
        return std::string(info.choices[static_cast<std::size_t>(v)]);
    return formatFixed(v, 0);
}

std::string formatUnlimited(const ParamInfo& info, double v) {
    switch (info.unit) {
    case ParamUnit::Decibels:
        return formatDecibels(info, v);
    case ParamUnit::Percent:
        return formatFixed(v, 0) + " %";
    case ParamUnit::Frequency:
        return formatFrequency(v);
    case ParamUnit::Time:
        return formatTime(v);
    case ParamUnit::Pan:
        return formatPan(v);
    case ParamUnit::Toggle:
        return v > 0.5 ? "On" : "Off";
    case ParamUnit::Choice:
        return formatChoice(info, v);
    default:
        return formatFixed(v, 2);
    }
}

// Other input is refused outright, since toggles do not fall back to a number.
std::optional<double> parseToggle(std::string_view s) {
    if (s == "on" || s == "1")
        return 1.0;
    if (s == "off" || s == "0")
        return 0.0;
    return std::nullopt;
}

std::optional<double> matchChoiceLabel(const ParamInfo& info, std::string_view s) {
    // Labels are normalized like the typed text, so "Low Pass" matches "lowpass". With duplicate
    // labels the first one wins.
    for (std::size_t i = 0; i < info.choices.size(); ++i)
        if (normalizeText(info.choices[i]) == s)
            return static_cast<double>(i);
    return std::nullopt;
}

std::optional<double> parsePanSide(std::string_view s) {
    // Skips the side letter, so "l30" gives -30 and "r30" gives 30. The text must not be empty,
    // which the caller ensures.
    const NumberRead read = readClassicNumber(s.substr(1));
    if (read.length == 0)
        return std::nullopt;
    return s.front() == 'l' ? -read.value : read.value;
}

// A number with an optional unit suffix; only the suffixes that scale it count.
std::optional<double> parseNumber(ParamUnit unit, std::string_view s) {
    const NumberRead read = readClassicNumber(s);
    if (read.length == 0)
        return std::nullopt;
    const std::string_view suffix = s.substr(read.length);
    // "2.5khz" leaves the suffix "khz" and gives 2500, while "20ms" starts with 'm' and stays 20.
    // Unknown suffixes are ignored.
    const bool thousands = (unit == ParamUnit::Frequency && suffix.starts_with('k')) ||
                           (unit == ParamUnit::Time && suffix.starts_with('s'));
    return thousands ? read.value * 1000.0 : read.value;
}

// The typed value before it is limited to the range.
std::optional<double> parseUnclamped(const ParamInfo& info, std::string_view s) {
    switch (info.unit) {
    case ParamUnit::Toggle:
        return parseToggle(s);
    case ParamUnit::Choice:
        // Labels come before numbers, so a label made of digits beats the index it spells. Without
        // a match, a number is taken as the index.
        if (const auto index = matchChoiceLabel(info, s))
            return index;
        break;
    case ParamUnit::Decibels:
        // Reads back what formatDecibels shows at the minimum; the prefix test also accepts
        // "-infdb".
        if (s.starts_with("-inf"))
            return info.min;
        break;
    case ParamUnit::Pan:
        if (s == "c")
            return 0.0;
        if (s.starts_with('l') || s.starts_with('r'))
            return parsePanSide(s);
        break;
    default:
        break;
    }
    return parseNumber(info.unit, s);
}

} // namespace

// Blanks inside the text go too: " 2.5 kHz" becomes "2.5khz".
std::string normalizeText(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (const char c : text)
        if (!isBlank(c))
            normalized.push_back(toLowerAscii(c));
    return normalized;
}

std::string ParamInfo::formatValue(double value) const {
    return limitLength(formatUnlimited(*this, clampValue(value)));
}

std::optional<double> ParamInfo::parseValue(std::string_view text) const {
    // The parse helpers take views into this string, so it has to stay alive until they return.
    const std::string s = normalizeText(text);
    if (s.empty())
        return std::nullopt;
    const auto value = parseUnclamped(*this, s);
    // "nan" reads as a number, but no parameter can take it.
    if (!value || std::isnan(*value))
        return std::nullopt;
    // A number beyond the range is limited, not refused.
    return clampValue(*value);
}

} // namespace kit
