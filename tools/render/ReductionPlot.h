#pragma once

#include "tools/render/ReductionMeasure.h"

#include <filesystem>
#include <string_view>

namespace render {

inline constexpr int plotWidth = 1200;
inline constexpr int plotHeight = 300;

// The curve hanging down from 0 dB over a dB grid and a time axis in seconds, as a PNG.
// Silent windows are drawn at 0 dB. Throws std::runtime_error when the file cannot be written.
void writeReductionPlot(const std::filesystem::path& path, const ReductionCurve& curve, std::string_view title);

} // namespace render
