// A CLAP plug-in's state as a Qtractor session holds it: the state bytes compressed with
// zlib behind their length as four big-endian bytes, in base64.
//   plugin-state encode   reads state bytes, writes the session's text
//   plugin-state decode   reads the session's text (line breaks and blanks allowed), writes the bytes
// Exits with 0, or 1 when the input cannot be decoded.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t lengthBytes = 4;

// Takes three bytes at a time as a 24-bit group and cuts it into four 6-bit digits. A short last
// group is filled with zero bits, and digits past the count become '='. The single byte 77 gives
// 19 and 16, so "TQ==".
std::string base64(std::string_view bytes) {
    std::string text;
    for (std::size_t first = 0; first < bytes.size(); first += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - first);
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            const auto byte = index < count ? static_cast<unsigned char>(bytes[first + index]) : 0u;
            group = group << 8 | byte;
        }
        for (std::size_t digit = 0; digit < 4; ++digit) {
            text += digit <= count ? base64Digits[group >> (18 - 6 * digit) & 0x3f] : '=';
        }
    }
    return text;
}

// Padding is skipped, not checked: bits left over at the end, fewer than eight, are dropped.
// "TQ==" yields 12 bits, of which the first eight make the byte 77 and four zero bits remain.
std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (const char character : text) {
        // The cast matters because isspace is undefined for a negative char.
        if (character == '=' || std::isspace(static_cast<unsigned char>(character))) {
            continue;
        }
        const std::size_t value = base64Digits.find(character);
        if (value == std::string_view::npos) {
            return std::nullopt;
        }
        // Bits already written out stay in the upper part and shift off the top; the mask below
        // keeps them out of the next byte.
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount & 0xff);
        }
    }
    return bytes;
}

std::string encode(std::string_view state) {
    uLongf packedSize = compressBound(static_cast<uLong>(state.size()));
    std::string packed(lengthBytes + packedSize, '\0');
    const auto size = static_cast<std::uint32_t>(state.size());
    for (std::size_t index = 0; index < lengthBytes; ++index) {
        // Most significant byte first: a size of 300 is stored as 0, 0, 1, 44. This is the length
        // before compression.
        packed[index] = static_cast<char>(size >> (8 * (lengthBytes - 1 - index)) & 0xff);
    }
    // packedSize goes in as the room available and comes back as the bytes used, so the resize
    // below cuts the unused tail.
    compress(reinterpret_cast<Bytef*>(packed.data() + lengthBytes), &packedSize,
             reinterpret_cast<const Bytef*>(state.data()), static_cast<uLong>(state.size()));
    packed.resize(lengthBytes + packedSize);
    return base64(packed);
}

std::optional<std::string> decode(std::string_view text) {
    const std::optional<std::string> packed = fromBase64(text);
    if (!packed || packed->size() < lengthBytes) {
        return std::nullopt;
    }
    uLongf size = 0;
    for (std::size_t index = 0; index < lengthBytes; ++index) {
        size = size << 8 | static_cast<unsigned char>((*packed)[index]);
    }
    // zlib's uncompress needs its whole output buffer up front, which is why the length is stored
    // ahead of the data.
    std::string state(size, '\0');
    const int result = uncompress(reinterpret_cast<Bytef*>(state.data()), &size,
                                  reinterpret_cast<const Bytef*>(packed->data() + lengthBytes),
                                  static_cast<uLong>(packed->size() - lengthBytes));
    // A stream longer than the stored length fails in uncompress; a shorter one succeeds but
    // lowers size, which the second test catches.
    if (result != Z_OK || size != state.size()) {
        return std::nullopt;
    }
    return state;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 2 ? argv[1] : "";
    if (command != "encode" && command != "decode") {
        std::fprintf(stderr, "usage: plugin-state encode|decode < INPUT\n");
        return 2;
    }
    // Stream buffer iterators keep whitespace, which formatted reading would drop from binary
    // state.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    if (command == "encode") {
        std::cout << encode(input) << '\n';
        return 0;
    }
    const std::optional<std::string> state = decode(input);
    if (!state) {
        std::fprintf(stderr, "plugin-state: not a compressed state in base64\n");
        return 1;
    }
    // No newline here, unlike after encode, since it would become part of the state.
    std::cout << *state;
    return 0;
}
