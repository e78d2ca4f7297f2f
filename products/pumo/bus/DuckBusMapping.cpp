#include "products/pumo/bus/DuckBusMapping.h"

#include <atomic>

namespace qop {

namespace {

template <typename T> std::atomic_ref<T> headerWord(std::byte* block, std::size_t offset) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(block + offset));
}

} // namespace

// Two instances opening a fresh block at once write the same version and
// size; the magic comes last, so a block with it has them.
bool adoptBlock(std::byte* block) {
    auto magic = headerWord<std::uint64_t>(block, bus::magicOffset);
    auto version = headerWord<std::uint32_t>(block, bus::versionOffset);
    auto size = headerWord<std::uint64_t>(block, bus::sizeOffset);
    std::uint64_t found = magic.load(std::memory_order_acquire);
    if (found == 0) {
        version.store(bus::layoutVersion, std::memory_order_relaxed);
        size.store(busBytes, std::memory_order_relaxed);
        if (magic.compare_exchange_strong(found, bus::magic, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
    return found == bus::magic && version.load(std::memory_order_relaxed) == bus::layoutVersion &&
           size.load(std::memory_order_relaxed) == busBytes;
}

} // namespace qop
