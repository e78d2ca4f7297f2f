/*
 * Implements CLAP streams in memory that can deliver short counts, errors and zero writes on
 * demand. The C callbacks recover the object from ctx and call read or write. Each call is counted
 * first, then tested against the planned failures, and after that moves at most one chunk.
 */
#include "tests/host/TestStreams.h"

#include <algorithm>
#include <utility>

namespace testhost {

namespace {

std::size_t clampedSize(std::uint64_t requested, std::size_t chunkSize, std::size_t available) {
    return static_cast<std::size_t>(std::min<std::uint64_t>({requested, chunkSize, available}));
}

} // namespace

InputStream::InputStream(std::string bytes, std::size_t chunkSize)
    : bytes_(std::move(bytes)),
      chunkSize_(chunkSize), stream_{this, [](const clap_istream_t* stream, void* buffer, std::uint64_t size) {
                                         return static_cast<InputStream*>(stream->ctx)->read(buffer, size);
                                     }} {}

std::int64_t InputStream::read(void* buffer, std::uint64_t size) {
    ++calls;
    // An unset optional equals no number, so by default neither test fires. With failAfterBytes at
    // 10 and chunks of 4, reads give 4, 4, 2 and then -1.
    if (calls == failOnCall || position_ == failAfterBytes) {
        return -1;
    }
    const std::size_t limit = failAfterBytes.value_or(bytes_.size());
    // Stopping at the limit makes position_ land exactly on failAfterBytes, which the equality
    // test above needs.
    const std::size_t available = std::min(bytes_.size(), limit) - position_;
    const std::size_t count = clampedSize(size, chunkSize_, available);
    std::copy_n(bytes_.data() + position_, count, static_cast<char*>(buffer));
    position_ += count;
    return static_cast<std::int64_t>(count);
}

OutputStream::OutputStream(std::size_t chunkSize)
    : chunkSize_(chunkSize), stream_{this, [](const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
                                         return static_cast<OutputStream*>(stream->ctx)->write(buffer, size);
                                     }} {}

std::int64_t OutputStream::write(const void* buffer, std::uint64_t size) {
    ++calls;
    // Failure is tested first, so it wins when both options name the same call.
    if (calls == failOnCall) {
        return -1;
    }
    if (calls == zeroOnCall) {
        return 0;
    }
    // The collecting string sets no limit of its own, so the request and the chunk size decide.
    const std::size_t count = clampedSize(size, chunkSize_, unlimitedChunk);
    bytes.append(static_cast<const char*>(buffer), count);
    return static_cast<std::int64_t>(count);
}

} // namespace testhost
