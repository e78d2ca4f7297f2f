#pragma once

// The duck bus tests' common ground: the shared layout written out, and a
// fixture with a mapped bus of the test's own.
#include "products/pumo/bus/DuckBus.h"
#include "tests/products/pumo/engine/UniqueBus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace qop::bustest {

using pumotest::uniqueBusName;

// The layout instances built apart agree on, written out here rather than
// taken from the header so that a changed constant fails.
constexpr std::size_t channelAt(int letter) {
    return 64 + static_cast<std::size_t>(letter) * 2056;
}
constexpr std::size_t entryAt(int letter, std::uint64_t position) {
    return channelAt(letter) + 8 + static_cast<std::size_t>(position % 256) * 8;
}
constexpr std::size_t slotAt(int slot) {
    return 8288 + static_cast<std::size_t>(slot) * 24;
}
constexpr std::size_t slotLetter = 8;
constexpr std::size_t slotHeartbeat = 16;
constexpr std::size_t blockBytes = 1058656;
constexpr std::size_t headerBytes = 64;
constexpr std::uint64_t magic = 0x3253554B43554450;
constexpr std::size_t senderAt(int slot) {
    return 9056 + static_cast<std::size_t>(slot) * 65600;
}

template <typename T> T peek(const std::byte* block, std::size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

template <typename T> void poke(std::byte* block, std::size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

inline std::uint64_t taggedEntry(std::uint64_t position, std::uint32_t levelBits) {
    return (position << 32) | levelBits;
}

// As a new block reads: its header, then zeros.
inline ::testing::AssertionResult isFreshBlock(const std::byte* block) {
    if (peek<std::uint64_t>(block, 0) != magic || peek<std::uint32_t>(block, 8) != 2 ||
        peek<std::uint64_t>(block, 16) != blockBytes)
        return ::testing::AssertionFailure() << "no header of layout 2";
    for (std::size_t offset = headerBytes; offset < blockBytes; ++offset)
        if (block[offset] != std::byte{0})
            return ::testing::AssertionFailure() << "byte " << offset << " is not 0";
    return ::testing::AssertionSuccess();
}

// A bus name of its own, whose shared memory goes when the test ends.
class ScratchBus {
public:
    explicit ScratchBus(std::string name = uniqueBusName("test")) : name_(std::move(name)) {}
    ~ScratchBus() { removeBusObject(name_); }
    ScratchBus(const ScratchBus&) = delete;
    ScratchBus& operator=(const ScratchBus&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class Bus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(block(), nullptr); }

    std::byte* block() { return mapping.block(); }
    std::uint64_t sequenceOf(int letter) { return peek<std::uint64_t>(block(), channelAt(letter)); }

    ScratchBus scratch;
    BusMapping mapping = BusMapping::open(scratch.name());
};

} // namespace qop::bustest
