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
    return static_cast<std::size_t>(letter) * 2056;
}
constexpr std::size_t entryAt(int letter, std::uint64_t position) {
    return channelAt(letter) + 8 + static_cast<std::size_t>(position % 256) * 8;
}
constexpr std::size_t slotAt(int slot) {
    return 8224 + static_cast<std::size_t>(slot) * 24;
}
constexpr std::size_t slotLetter = 8;
constexpr std::size_t slotHeartbeat = 16;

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
