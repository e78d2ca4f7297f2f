#pragma once

#include "tools/render/ReductionMeasure.h"

#include <string_view>
#include <vector>

namespace render {

inline constexpr int plotWidth = 1200;
inline constexpr int plotHeight = 300;
// One per pixel across the plot's area.
inline constexpr std::size_t plotColumns = 1128;

// The measured reduction hanging down from 0 dB over a dB grid and a time axis in seconds, as
// the bytes of a PNG file. Silent windows are drawn at 0 dB.
std::vector<unsigned char> reductionPlotPng(const ReductionMeter& reduction, std::string_view title);

} // namespace render
