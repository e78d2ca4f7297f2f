// The allocator of this program, counting for the audio callback stretches.
// Defined in the executable, these symbols come first in the global lookup
// scope, so a module opened later with dlopen binds its malloc and free here
// as well; the module links its C++ runtime statically, and its operator new
// calls malloc. The work itself goes to glibc's own entry points.
#include "tests/realtime/AudioCallback.h"

#include <cerrno>
#include <cstddef>
#include <new>

#include <unistd.h>

extern "C" {
// Calling these instead of malloc or free keeps the replacements below from calling themselves
// without end, and keeps one request from being counted twice.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Outside a callback stretch countingThread gives null and nothing is counted. The counts belong
// to the calling thread, so the increment needs no atomic. It runs inside malloc, so it must not
// allocate.
void countAllocation() noexcept {
    if (rtproof::CallbackCounts* counts = rtproof::countingThread())
        ++counts->allocations;
}

void countFree() noexcept {
    if (rtproof::CallbackCounts* counts = rtproof::countingThread())
        ++counts->frees;
}

// Clearing the lowest set bit leaves zero only for a single-bit value: 8 & 7 is 0, but 12 & 11 is
// 8. Zero needs its own test, since 0 & (0 - 1) is 0 too.
bool isPowerOfTwo(std::size_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::size_t pageSize() {
    return static_cast<std::size_t>(::getpagesize());
}

void* allocateOrThrow(std::size_t size) {
    countAllocation();
    // operator new must return a non-null pointer even for size 0, so one byte is requested; null
    // then means only failure.
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
    countAllocation();
    void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

// Shared end of free and the operator delete forms. Sizes and alignments passed to delete are not
// needed, because glibc frees malloc and memalign blocks alike. A null pointer still counts as a
// free.
void release(void* pointer) noexcept {
    countFree();
    __libc_free(pointer);
}

} // namespace

// Exported from the executable whatever the build's visibility preset.
#pragma GCC visibility push(default)

extern "C" {

void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}

// Counts as one allocation and no free, whether the block grows, shrinks or moves.
void* realloc(void* pointer, std::size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}

void* reallocarray(void* pointer, std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    // A product that does not fit in size_t fails here, before realloc, so the old block stays
    // valid and nothing is counted. Otherwise realloc does the counting.
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    // A refused alignment returns before memalign and is not counted.
    if (!isPowerOfTwo(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    // Errors come back as the return value, not through errno. With 8-byte pointers, alignment 4
    // is a power of two but fails the second test, while 16 passes both. On either failure *result
    // stays untouched.
    if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(std::size_t size) {
    return memalign(pageSize(), size);
}

void* pvalloc(std::size_t size) {
    const std::size_t page = pageSize();
    // Rounds the size up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 = 2 pages,
    // or 8192 bytes, and 4096 stays 4096.
    return memalign(page, (size + page - 1) / page * page);
}

void free(void* pointer) {
    release(pointer);
}

} // extern "C"

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAlignedOrThrow(size, alignment);
}
// The nothrow forms skip the throwing helpers and hand a null from glibc straight to the caller;
// an exception leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    countAllocation();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    countAllocation();
    return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    release(pointer);
}

#pragma GCC visibility pop
