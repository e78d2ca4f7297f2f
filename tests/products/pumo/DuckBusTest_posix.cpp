// What Linux keeps of a bus: a POSIX shared memory object of the user's,
// which outlives its last mapping and must be of the bus size.
#include "tests/products/pumo/BusFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qop::bustest {
namespace {

std::string objectPath(std::string_view busName) {
    return "/" + std::string(busName) + "." + std::to_string(::getuid());
}

using BusMappingTest = Bus;

TEST_F(BusMappingTest, ObjectIsZeroFilledPrivateToTheUserAndOfTheBlockSize) {
    const int fd = ::shm_open(objectPath(scratch.name()).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    ::close(fd);
    EXPECT_EQ(status.st_size, 8992);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::getuid());

    std::vector<std::byte> zeros(8992);
    EXPECT_EQ(std::memcmp(block(), zeros.data(), zeros.size()), 0);
}

TEST_F(BusMappingTest, ContentsOutliveTheLastMapping) {
    poke<std::uint64_t>(block(), channelAt(3), 5);
    mapping = BusMapping();
    mapping = BusMapping::open(scratch.name());
    ASSERT_NE(block(), nullptr);
    EXPECT_EQ(sequenceOf(3), 5u);
}

TEST_F(BusMappingTest, ExistingObjectOfAnotherSizeIsUnavailable) {
    for (const off_t size : {off_t{0}, off_t{100}, off_t{8991}, off_t{8993}, off_t{16384}}) {
        const ScratchBus bus;
        const int fd = ::shm_open(objectPath(bus.name()).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        EXPECT_EQ(BusMapping::open(bus.name()).block(), nullptr) << "size " << size;
    }
}

} // namespace
} // namespace qop::bustest
