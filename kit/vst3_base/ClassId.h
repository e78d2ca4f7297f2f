#pragma once

// The VST3 class id of a CLAP plug-in: the name-based SHA-1 UUID (version 5,
// DNS name space) of its CLAP id, laid out as the wrapper that published the
// earlier VST3 builds laid it out (the UUID's first three fields in the
// machine's byte order), so that projects saved with those builds find it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit::vst3 {

using ClassId = std::array<std::uint8_t, 16>;

ClassId classIdOf(std::string_view clapId);

// The id as hosts print it on Windows and as the UUID is written: 32 hex digits.
std::string uuidText(const ClassId& id);

} // namespace kit::vst3
