#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

enum class ParamUnit : std::uint32_t {
    Plain = 0,
    Decibels = 1,
    Percent = 2,
    Frequency = 3,
    Time = 4,
    Pan = 5,
    Toggle = 6,
    Choice = 7,
};

// One constant row of a product's parameter table.
struct ParamInfo {
    std::uint32_t id = 0;
    std::string_view key;
    std::string_view name;
    ParamUnit unit = ParamUnit::Plain;
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    std::span<const std::string_view> choices;
    bool logarithmic = false;
    bool minusInfinityAtMin = false;
    std::string_view help;
    bool hidden = false;
    // What a saved state without the parameter loads: one added later keeps
    // older projects as they sounded. None: the parameter keeps its value.
    std::optional<double> absentFromState = std::nullopt;

    bool isStepped() const { return unit == ParamUnit::Toggle || unit == ParamUnit::Choice; }

    double clampValue(double x) const;
    double toNormalized(double x) const;
    double fromNormalized(double t) const;

    // Value text: at most 31 characters, decimal point whatever the locale.
    std::string formatValue(double v) const;
    std::optional<double> parseValue(std::string_view text) const;
};

// Removes every white-space character and lower-cases the rest (classic locale).
std::string normalizeText(std::string_view text);

} // namespace kit
