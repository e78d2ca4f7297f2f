#pragma once

// The environment variables of capture mode. Each one's value is a file path
// (a directory for frames, a file prefix for the logo), but for the plain
// drawing switch; only presence and value matter.
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace kit::capture {

namespace variable {
inline constexpr const char* shot = "KIT_SHOT";          // the 75th frame; statistics at close
inline constexpr const char* frames = "KIT_SHOT_FRAMES"; // every frame, into this directory
inline constexpr const char* logo = "KIT_SHOT_LOGO";     // prefix of the three logo files
inline constexpr const char* menu = "KIT_SHOT_MENU";
inline constexpr const char* help = "KIT_SHOT_HELP";
inline constexpr const char* edit = "KIT_SHOT_EDIT";
inline constexpr const char* layout = "KIT_SHOT_LAYOUT";
// Set to anything: every frame is drawn whole, in NanoVG's own way, as a reference that
// frames drawn the usual way (in layers, with a program per paint) can be compared with.
inline constexpr const char* plain = "KIT_SHOT_PLAIN";
} // namespace variable

// Where frame number frameCount (counted from 1) goes in the frames directory.
inline std::string framePath(const std::string& directory, int frameCount) {
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "/frame-%05d.png", frameCount);
    return directory + name.data();
}

// The value of a variable, or none when it is not set.
using ReadVariable = std::function<std::optional<std::string>(const char* name)>;

// Reads the host process's environment.
std::optional<std::string> readVariable(const char* name);

} // namespace kit::capture
