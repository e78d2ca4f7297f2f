#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit::capture {

// Puts the bytes at path whole or not at all: they go to a new file of their own in the same
// folder, which then takes the path's place in one step. Nobody ever sees a part of them, and
// a link at the path is replaced, never written through. False, with everything as it was,
// when that cannot be done. Platform part (FileReplace_posix.cpp, FileReplace_win.cpp).
bool replaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The name of the new file made next to the path: hidden, and ours alone.
std::string temporaryName();

} // namespace kit::capture
