/*
 * Opens an input and makes it readable at any offset. A regular file is used as it is; anything
 * else is drained into a temporary file without a name, whose descriptor then replaces the
 * stream's. Each object owns one descriptor and closes it when destroyed, which also covers a
 * failure halfway through the copy. Trouble opening or reading the input throws UsageError,
 * trouble with the copy std::runtime_error.
 */
#include "tools/render/SeekableInput.h"

#include "tools/render/RenderOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace render {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t copyChunkBytes = std::size_t{1} << 16; // a pipe's usual capacity
constexpr int noDescriptor = -1;

std::string lastError() {
    return std::strerror(errno);
}

int openForReading(const fs::path& path) {
    // O_CLOEXEC keeps the descriptor from passing to a program this process may execute.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw UsageError(errno == ENOENT ? path.string() + ": no such file"
                                         : "cannot read " + path.string() + ": " + lastError());
    }
    return descriptor;
}

// A failed fstat counts as not regular, which sends the input down the copying path. So does a
// directory, where the read then fails and is reported.
bool isRegularFile(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

std::runtime_error copyError(const fs::path& input, const fs::path& dir) {
    return std::runtime_error("cannot keep a copy of " + input.string() + " in " + dir.string() + ": " + lastError());
}

// Unlinked at once, so that nothing is left behind however the run ends.
int unnamedFileIn(const fs::path& dir, const fs::path& input) {
    // mkostemp writes the name it chose over the six X characters, so the string must be writable,
    // and unlink below then removes the right file.
    std::string name = (dir / "pumo-render-XXXXXX").string();
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        throw copyError(input, dir);
    }
    ::unlink(name.c_str());
    return descriptor;
}

// A write may take less than it was given: if 40000 of 65536 bytes go out, the loop goes on with
// the other 25536.
void writeAll(int descriptor, const char* bytes, std::size_t count, const fs::path& input, const fs::path& dir) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure as well, since retrying without progress could loop forever.
        if (written <= 0) {
            throw copyError(input, dir);
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

fs::path temporaryFolder(const fs::path& input) {
    std::error_code error;
    // The overload with an error code does not throw for a missing folder, so the message can name
    // the input.
    fs::path dir = fs::temp_directory_path(error);
    if (error) {
        throw std::runtime_error("cannot keep a copy of " + input.string() + ": no folder for temporary files (" +
                                 error.message() + ")");
    }
    return dir;
}

// Up to the end its writer makes by closing it; a stream named twice has nothing left the second time.
void copyStream(int from, int to, const fs::path& input, const fs::path& dir) {
    std::vector<char> chunk(copyChunkBytes);
    for (std::uint64_t copied = 0;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw UsageError("cannot read " + input.string() + ": " + lastError());
        }
        // Tested before the ordinary end below: a stream that ends without a single byte is an
        // error. An empty regular file never gets here.
        if (got == 0 && copied == 0) {
            throw UsageError(input.string() + ": nothing came through it");
        }
        if (got == 0) {
            return;
        }
        writeAll(to, chunk.data(), static_cast<std::size_t>(got), input, dir);
        copied += static_cast<std::uint64_t>(got);
    }
}

} // namespace

// Delegating: should the copy fail, the destructor closes the input.
SeekableInput::SeekableInput(const fs::path& path) : SeekableInput(openForReading(path)) {
    if (isRegularFile(descriptor_)) {
        return;
    }
    const fs::path dir = temporaryFolder(path);
    // Held by an object of its own, so that a throw below closes the temporary file, and its space
    // is freed.
    SeekableInput copy(unnamedFileIn(dir, path));
    copyStream(descriptor_, copy.descriptor_, path, dir);
    // Writing left the position at the end of the copy; users of descriptor() expect it at the
    // start, as in a file just opened.
    if (::lseek(copy.descriptor_, 0, SEEK_SET) != 0) {
        throw copyError(path, dir);
    }
    std::swap(descriptor_, copy.descriptor_); // the stream is closed with the copy's old self
}

SeekableInput::SeekableInput(int descriptor) : descriptor_(descriptor) {}

// The emptied object holds -1, so its destructor does not close a descriptor that now belongs to
// this one.
SeekableInput::SeekableInput(SeekableInput&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, noDescriptor)) {}

SeekableInput::~SeekableInput() {
    if (descriptor_ != noDescriptor) {
        ::close(descriptor_);
    }
}

// Gathers partial reads until the span is full or nothing more comes. Asking for 100 bytes at
// offset 950 of a 1000-byte file gets 50, then 0, and returns 50.
std::size_t SeekableInput::readAt(std::uint64_t offset, std::span<char> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace render
