#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit::capture {

// Writes width x height RGBA pixels, given bottom row first as OpenGL reads
// them, as a PNG whose first row is the top of the picture, in place of what
// is at the path (see replaceFile). A file that cannot be written is skipped:
// false, and nothing else happens.
bool writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

} // namespace kit::capture
