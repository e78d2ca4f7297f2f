#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::ui {

// The bound framebuffer's pixels from (0, 0), width x height RGBA bytes
// without row padding, bottom row first. The GL context must be current.
std::vector<std::uint8_t> readPixels(int width, int height);

// Writes what the window's framebuffer holds now, before the buffers are
// swapped, as a PNG of its pixel size.
void captureFrame(const std::string& path, int width, int height);

} // namespace kit::ui
