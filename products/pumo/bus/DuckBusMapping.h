#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qop {

// Size of the block every instance maps, on every platform.
inline constexpr std::size_t busBytes = 1058656;
inline constexpr std::string_view defaultBusName = "qop-duck-bus-1";
// Appended to the bus name in the system's object name: a block of the
// first layout, named after the bus alone, is never mapped as this one.
inline constexpr std::string_view busLayoutSuffix = ".v2";

// The block's header: what an instance checks before it trusts the block.
namespace bus {
inline constexpr std::uint64_t magic = 0x3253554B43554450;
inline constexpr std::uint32_t layoutVersion = 2;
inline constexpr std::size_t magicOffset = 0;
inline constexpr std::size_t versionOffset = 8;
inline constexpr std::size_t sizeOffset = 16;
inline constexpr std::size_t headerBytes = 64;
} // namespace bus

// A freshly made block (magic still 0) gets its header; any other block must
// carry this layout's magic, version and size. Shared by the platform files.
bool adoptBlock(std::byte* block);
inline constexpr std::size_t maxBusNameBytes = 200;

// The naming rules all platforms share; a platform may refuse more names.
constexpr bool isValidBusName(std::string_view name) {
    return !name.empty() && name.size() <= maxBusNameBytes && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The shared block of a named bus, mapped read/write while this object lives.
// Only the platform file knows how; everything above it works on block().
class BusMapping {
public:
    BusMapping() = default; // unavailable

    // Maps the bus, creating it zero-filled when no instance has yet;
    // unavailable on any failure, including an invalid name.
    static BusMapping open(std::string_view busName);

    // Null when the bus is unavailable.
    std::byte* block() const { return block_.get(); }

private:
    struct Unmap {
        // What the platform holds open while the block is mapped, if anything:
        // a Windows section keeps its name only while a handle to it is open.
        std::uintptr_t handle;
        void operator()(std::byte* block) const noexcept;
    };

    BusMapping(std::byte* block, Unmap unmap) : block_(block, unmap) {}

    std::unique_ptr<std::byte, Unmap> block_;
};

// The name the system keeps a bus's shared block under: "/<bus>.v2.<real
// user id>" in POSIX shared memory (private to the user), "Local\<bus>.v2"
// for a Windows section (one per session). Empty for a name the platform refuses.
std::string busObjectName(std::string_view busName);

// Removes what the system keeps of a bus once no instance maps it: a POSIX
// object stays until removed, a Windows section goes with its last view.
void removeBusObject(std::string_view busName);

// KIT_BUS when set and not empty, else the default name.
std::string busNameFromEnvironment();

// One clock for every process on the machine, so heartbeats compare across instances.
std::int64_t monotonicNs();
inline std::int64_t monotonicMs() {
    return monotonicNs() / 1'000'000;
}

} // namespace qop
