#pragma once

#include "kit/core/Clap.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace testhost {

inline constexpr std::size_t unlimitedChunk = std::numeric_limits<std::size_t>::max();

// A clap_istream over given bytes, handing out at most chunkSize per read and
// then 0 at the end. Reads are counted from 1.
class InputStream {
public:
    explicit InputStream(std::string bytes, std::size_t chunkSize = unlimitedChunk);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    std::optional<std::size_t> failAfterBytes; // once this many bytes are delivered, reads return -1
    std::optional<int> failOnCall;             // this read returns -1 and delivers nothing
    int calls = 0;                             // reads so far

    std::size_t delivered() const { return position_; }
    const clap_istream_t* clapStream() { return &stream_; }

private:
    std::int64_t read(void* buffer, std::uint64_t size);

    std::string bytes_;
    std::size_t chunkSize_;
    std::size_t position_ = 0;
    clap_istream_t stream_;
};

// A clap_ostream collecting what is written, accepting at most chunkSize per
// write. Writes are counted from 1.
class OutputStream {
public:
    explicit OutputStream(std::size_t chunkSize = unlimitedChunk);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    std::optional<int> zeroOnCall; // this write accepts nothing and returns 0
    std::optional<int> failOnCall; // this write accepts nothing and returns -1
    int calls = 0;                 // writes so far
    std::string bytes;             // everything accepted, in order

    const clap_ostream_t* clapStream() { return &stream_; }

private:
    std::int64_t write(const void* buffer, std::uint64_t size);

    std::size_t chunkSize_;
    clap_ostream_t stream_;
};

} // namespace testhost
