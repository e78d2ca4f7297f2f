#include "kit/vst3_base/ClassId.h"

#include "kit/vst3_base/Sha1.h"

#include <algorithm>
#include <vector>

namespace kit::vst3 {

namespace {

// 6ba7b810-9dad-11d1-80b4-00c04fd430c8, in network byte order (RFC 4122).
constexpr std::array<std::uint8_t, 16> dnsNameSpace{0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                    0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
constexpr std::uint8_t nameBasedSha1Version = 0x50;
constexpr std::uint8_t rfc4122Variant = 0x80;

// The UUID's time_low, time_mid and time_hi_and_version in the byte order of
// the x86 machines the earlier builds ran on.
void toMachineOrder(ClassId& id) {
    std::reverse(id.begin(), id.begin() + 4);
    std::reverse(id.begin() + 4, id.begin() + 6);
    std::reverse(id.begin() + 6, id.begin() + 8);
}

} // namespace

ClassId classIdOf(std::string_view clapId) {
    std::vector<std::uint8_t> name(dnsNameSpace.begin(), dnsNameSpace.end());
    name.insert(name.end(), clapId.begin(), clapId.end());
    const Sha1Digest digest = sha1(name);
    ClassId id{};
    std::copy_n(digest.begin(), id.size(), id.begin());
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | nameBasedSha1Version);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | rfc4122Variant);
    toMachineOrder(id);
    return id;
}

std::string uuidText(const ClassId& id) {
    ClassId written = id;
    toMachineOrder(written); // the same swaps undo themselves
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : written) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace kit::vst3
