#include "products/pumo/bus/DuckBusMapping.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace qop {

namespace {

// Covers the moment between another instance creating the object and sizing it.
constexpr int sizeCheckAttempts = 10;
constexpr auto sizeCheckPause = std::chrono::milliseconds(2);
// Covers the object vanishing between our two shm_open calls.
constexpr int openAttempts = 3;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

constexpr mode_t createdMode = 0600;

Descriptor openOrCreate(const std::string& name) {
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        Descriptor created(::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, createdMode));
        if (created.valid())
            return ::ftruncate(created.get(), static_cast<off_t>(busBytes)) == 0 ? std::move(created) : Descriptor(-1);
        if (errno != EEXIST)
            return Descriptor(-1);
        Descriptor existing(::shm_open(name.c_str(), O_RDWR, 0));
        if (existing.valid() || errno != ENOENT)
            return existing;
    }
    return Descriptor(-1);
}

// Ours, and exactly the bus size. Size 0 means its creator is still sizing
// it, or was killed before it could: when that lasts past the retries and
// the object is one we could have made (ours, a plain object, our mode), we
// size it ourselves. Should its creator size it after all, the second
// ftruncate to the same size changes nothing; both leave it zero-filled.
bool isBusObject(const Descriptor& object) {
    struct stat status {};
    for (int attempt = 0; attempt < sizeCheckAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(sizeCheckPause);
        if (::fstat(object.get(), &status) != 0 || status.st_uid != ::geteuid())
            return false;
        if (status.st_size != 0)
            return status.st_size == static_cast<off_t>(busBytes);
    }
    const bool madeAsWeMakeIt = S_ISREG(status.st_mode) && (status.st_mode & 07777) == createdMode;
    return madeAsWeMakeIt && ::ftruncate(object.get(), static_cast<off_t>(busBytes)) == 0 &&
           ::fstat(object.get(), &status) == 0 && status.st_size == static_cast<off_t>(busBytes);
}

} // namespace

std::string busObjectName(std::string_view busName) {
    if (!isValidBusName(busName))
        return {};
    std::string name = "/";
    name += busName;
    name += busLayoutSuffix;
    name += '.';
    name += std::to_string(::getuid());
    return name;
}

void removeBusObject(std::string_view busName) {
    if (const std::string name = busObjectName(busName); !name.empty())
        ::shm_unlink(name.c_str());
}

// The object is never unlinked, so it stays in /dev/shm after the last
// instance closes, keeping its contents. That is harmless: sequences only
// grow and readers start from the current one, and the heartbeats left by
// departed listeners are stale, so their slots neither count nor stay taken.
BusMapping BusMapping::open(std::string_view busName) {
    const std::string name = busObjectName(busName);
    if (name.empty())
        return {};
    const Descriptor object = openOrCreate(name);
    if (!object.valid() || !isBusObject(object))
        return {};
    void* address = ::mmap(nullptr, busBytes, PROT_READ | PROT_WRITE, MAP_SHARED, object.get(), 0);
    if (address == MAP_FAILED)
        return {};
    BusMapping mapping(static_cast<std::byte*>(address), Unmap{});
    return adoptBlock(mapping.block()) ? std::move(mapping) : BusMapping();
}

void BusMapping::Unmap::operator()(std::byte* block) const noexcept {
    ::munmap(block, busBytes);
}

std::string busNameFromEnvironment() {
    const char* value = std::getenv("KIT_BUS");
    return value && *value ? std::string(value) : std::string(defaultBusName);
}

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

} // namespace qop
