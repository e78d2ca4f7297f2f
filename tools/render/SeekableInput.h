#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace render {

// An input opened once for reading, at its start, in a file that can be read from anywhere: the
// file itself, or for a pipe, a FIFO or a terminal an unnamed copy of all it held, since a stream
// gives its bytes only once and a second open of a FIFO waits for a writer that may never come.
// Platform part (SeekableInput_posix.cpp).
class SeekableInput {
public:
    // Throws UsageError when the input cannot be opened or read, std::runtime_error when its
    // copy cannot be kept.
    explicit SeekableInput(const std::filesystem::path& path);
    SeekableInput(SeekableInput&& other) noexcept;
    SeekableInput& operator=(SeekableInput&&) = delete;
    SeekableInput(const SeekableInput&) = delete;
    SeekableInput& operator=(const SeekableInput&) = delete;
    ~SeekableInput();

    int descriptor() const { return descriptor_; }
    // The bytes from the offset on, fewer only where the file ends; the descriptor's position
    // stays where it is.
    std::size_t readAt(std::uint64_t offset, std::span<char> bytes) const;

private:
    explicit SeekableInput(int descriptor);

    int descriptor_;
};

} // namespace render
