/*
 * Turns a span of bytes into its 20-byte SHA-1 digest.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kit::vst3 {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::span<const std::uint8_t> message);

} // namespace kit::vst3
