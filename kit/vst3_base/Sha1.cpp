// SHA-1 as FIPS 180-4 defines it; only for deriving ids, never for security.
#include "kit/vst3_base/Sha1.h"

#include <bit>
#include <vector>

namespace kit::vst3 {

namespace {

constexpr std::size_t blockBytes = 64;
// The last block ends in the message length in bits, as a 64-bit number.
constexpr std::size_t lengthBytes = 8;
constexpr std::uint8_t paddingStart = 0x80;

// Big-endian: bytes 01 02 03 04 give 0x01020304. Widening before the shift keeps a high first byte
// out of an int's sign bit.
std::uint32_t wordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// Folds 64 bytes into state, so blocks must come in message order, each starting from the result
// of the one before.
void compress(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = wordAt(block + 4 * t);
    for (std::size_t t = 16; t < 80; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    // These are copies: state keeps its old value for the sums at the end.
    auto [a, b, c, d, e] = state;
    for (std::size_t t = 0; t < 80; ++t) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Unsigned sums wrap modulo 2^32, as the hash requires. next is taken before the shifts
        // below overwrite its inputs.
        const std::uint32_t next = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

Sha1Digest sha1(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> padded(message.begin(), message.end());
    padded.push_back(paddingStart);
    // A 3-byte message grows to 56 bytes, then to 64 with its length; one of 56 bytes has no room
    // left for the length and grows to 120, then 128.
    while (padded.size() % blockBytes != blockBytes - lengthBytes)
        padded.push_back(0);
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8)
        padded.push_back(static_cast<std::uint8_t>(bits >> shift));

    std::array<std::uint32_t, 5> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (std::size_t at = 0; at < padded.size(); at += blockBytes)
        compress(state, padded.data() + at);

    Sha1Digest digest{};
    // Most significant byte first: byte 5 is state[1] shifted right by 16.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace kit::vst3
