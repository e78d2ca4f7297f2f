// What Linux keeps of a bus: a POSIX shared memory object of the user's,
// which outlives its last mapping and must be of the bus size.
#include "tests/host/ChildProgram.h"
#include "tests/products/pumo/engine/BusFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <vector>

namespace qop::bustest {
namespace {

std::string objectPath(std::string_view busName) {
    return busObjectName(busName);
}

// What a creator killed before sizing it leaves: an empty object.
void leaveEmptyObject(std::string_view busName, mode_t mode) {
    const int fd = ::shm_open(objectPath(busName).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

off_t objectSize(std::string_view busName) {
    const int fd = ::shm_open(objectPath(busName).c_str(), O_RDONLY, 0);
    struct stat status {};
    const bool known = fd >= 0 && ::fstat(fd, &status) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? status.st_size : -1;
}

using BusMappingTest = Bus;

TEST_F(BusMappingTest, ObjectIsZeroFilledPrivateToTheUserAndOfTheBlockSize) {
    const int fd = ::shm_open(objectPath(scratch.name()).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    ::close(fd);
    EXPECT_EQ(status.st_size, static_cast<off_t>(blockBytes));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_TRUE(isFreshBlock(block()));
}

TEST_F(BusMappingTest, ContentsOutliveTheLastMapping) {
    poke<std::uint64_t>(block(), channelAt(3), 5);
    mapping = BusMapping();
    mapping = BusMapping::open(scratch.name());
    ASSERT_NE(block(), nullptr);
    EXPECT_EQ(sequenceOf(3), 5u);
}

TEST_F(BusMappingTest, ExistingObjectOfAnotherSizeIsUnavailable) {
    for (const off_t size : {off_t{100}, off_t{8992}, off_t{blockBytes - 1}, off_t{blockBytes + 1}}) {
        const ScratchBus bus;
        const int fd = ::shm_open(objectPath(bus.name()).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        EXPECT_EQ(BusMapping::open(bus.name()).block(), nullptr) << "size " << size;
    }
}

// Its creator was killed between making and sizing it: the next instance,
// here a sender of the module in a process of its own, sizes it and sends.
TEST(BusObjectTest, AnEmptyObjectOfOursIsSizedByTheNextInstance) {
    const ScratchBus bus;
    leaveEmptyObject(bus.name(), 0600);
    ASSERT_EQ(testhost::runProgram(PUMO_BUS_PEER_PATH, {"send", bus.name()}), 0);
    EXPECT_EQ(objectSize(bus.name()), static_cast<off_t>(blockBytes));
    const BusMapping mapping = BusMapping::open(bus.name());
    ASSERT_NE(mapping.block(), nullptr);
    EXPECT_EQ(peek<std::uint64_t>(mapping.block(), channelAt(0)), 16u);
    EXPECT_EQ(peek<std::uint64_t>(mapping.block(), entryAt(0, 15)),
              taggedEntry(15, std::bit_cast<std::uint32_t>(0.9f)));
}

// An empty object with a mode we never create with is someone else's doing.
TEST(BusObjectTest, AnEmptyObjectOfAnotherModeStaysUntouched) {
    for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0700}, mode_t{0400}}) {
        const ScratchBus bus;
        leaveEmptyObject(bus.name(), mode);
        EXPECT_EQ(BusMapping::open(bus.name()).block(), nullptr) << std::oct << mode;
        EXPECT_EQ(objectSize(bus.name()), 0) << std::oct << mode;
    }
}

} // namespace
} // namespace qop::bustest
