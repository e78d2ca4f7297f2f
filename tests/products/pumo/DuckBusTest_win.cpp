// What Windows keeps of a bus: a page-file section named "Local\" and the
// bus name, zero-filled when made and gone with its last view; any Unicode
// name works, in the environment too.
#include "kit/core/WideText_win.h"
#include "tests/host/Environment.h"
#include "tests/products/pumo/engine/BusFixture.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace qop::bustest {
namespace {

// The Win32 calls wrapped here return null on failure, not INVALID_HANDLE_VALUE, so a null Handle
// means the call failed and the deleter is not run.
struct CloseHandleOf {
    void operator()(void* handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandleOf>;

std::wstring sectionName(const std::string& busName) {
    return kit::toWide(busObjectName(busName)).value();
}

// A section made by someone else under the bus's name.
Handle section(const std::string& busName, DWORD bytes) {
    // INVALID_HANDLE_VALUE as the file asks for page-file backing. If the name already exists,
    // Windows returns that section at its old size and ignores bytes, so call this before the bus
    // is opened.
    return Handle(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, sectionName(busName).c_str()));
}

using BusMappingTest = Bus;

TEST_F(BusMappingTest, SectionIsZeroFilledAndGoesWithTheLastView) {
    EXPECT_TRUE(isFreshBlock(block()));

    poke<std::uint64_t>(block(), channelAt(3), 5);
    // Opened while the fixture's view still exists; dropping that one first would end the section
    // and lose the 5.
    BusMapping second = BusMapping::open(scratch.name());
    mapping = BusMapping();
    ASSERT_NE(second.block(), nullptr);
    EXPECT_EQ(peek<std::uint64_t>(second.block(), channelAt(3)), 5u) << "one view keeps it";

    // This last view has to go before the reopening, or the old section would be found again with
    // its 5.
    second = BusMapping();
    mapping = BusMapping::open(scratch.name());
    ASSERT_NE(block(), nullptr);
    EXPECT_EQ(sequenceOf(3), 0u) << "a new section after the last view closed";
}

TEST_F(BusMappingTest, IsTheSessionsSectionOfTheBusName) {
    // Opening never creates a section, so a non-null handle shows that the fixture's mapping made
    // it under this name.
    const Handle existing(OpenFileMappingW(FILE_MAP_READ, FALSE, sectionName(scratch.name()).c_str()));
    ASSERT_NE(existing, nullptr);
    // A length of 0 maps the whole section.
    const auto* view = static_cast<const std::byte*>(MapViewOfFile(existing.get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    poke<std::uint64_t>(block(), channelAt(1), 77);
    EXPECT_EQ(peek<std::uint64_t>(view, channelAt(1)), 77u);
    // The view keeps the section alive by itself; closing the handle does not unmap it.
    UnmapViewOfFile(view);
}

TEST_F(BusMappingTest, ExistingSectionOfAnotherSizeIsUnavailable) {
    for (const DWORD bytes : {DWORD{100}, DWORD{4096}, DWORD{16384}}) {
        const ScratchBus bus;
        // Held across the open below: without a handle the section would vanish and the name would
        // be free again.
        const Handle foreign = section(bus.name(), bytes);
        ASSERT_NE(foreign, nullptr);
        EXPECT_EQ(BusMapping::open(bus.name()).block(), nullptr) << bytes << " bytes";
    }
    // The counterpart: a section made the same way but of the bus size is accepted, so the
    // refusals above come from size alone.
    const ScratchBus bus;
    const Handle ofTheBusSize = section(bus.name(), static_cast<DWORD>(blockBytes));
    EXPECT_NE(BusMapping::open(bus.name()).block(), nullptr);
}

TEST_F(BusMappingTest, NamesOutsideTheLocalNamespaceOrNotUtf8AreUnavailable) {
    // The last name ends in 0xC3, which opens a two-byte UTF-8 sequence that never gets its second
    // byte.
    for (const std::string& name : {uniqueBusName("test") + "\\x", std::string("Global\\") + uniqueBusName("test"),
                                    uniqueBusName("test") + "\xC3"})
        EXPECT_EQ(BusMapping::open(name).block(), nullptr) << name;
}

TEST_F(BusMappingTest, AnyUnicodeNameWorks) {
    const ScratchBus bus(uniqueBusName("stüdio-✓-鼓"));
    BusMapping first = BusMapping::open(bus.name());
    const BusMapping second = BusMapping::open(bus.name());
    ASSERT_NE(first.block(), nullptr);
    ASSERT_NE(second.block(), nullptr);
    // Two non-null blocks could still be separate sections; a write through one read back through
    // the other proves they are shared.
    poke<std::uint64_t>(first.block(), channelAt(0), 9);
    EXPECT_EQ(peek<std::uint64_t>(second.block(), channelAt(0)), 9u);

    const testhost::ScopedVariable variable("KIT_BUS", bus.name());
    EXPECT_EQ(busNameFromEnvironment(), bus.name());
}

} // namespace
} // namespace qop::bustest
